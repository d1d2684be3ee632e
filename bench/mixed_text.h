#pragma once

// The benchmarks' shared input: deterministic mixed text.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zq::bench {

// Deterministic mixed text: ASCII prose with line breaks, quotes, backslashes,
// <, >, &, and 2-, 3- and 4-byte characters sprinkled in.
inline std::string mixedText(std::size_t size) {
  std::string text;
  text.reserve(size + 8);
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  std::size_t lineLength = 0;
  while (text.size() < size) {
    const std::uint32_t pick = next() % 1000;
    if (pick < 20) {
      text.append("\xC3\xA9");  // é
    } else if (pick < 27) {
      text.append("\xE2\x82\xAC");  // €
    } else if (pick < 29) {
      text.append("\xF0\x9F\x98\x80");  // 😀
    } else if (pick < 34) {
      text.push_back('"');
    } else if (pick < 36) {
      text.push_back('\\');
    } else if (pick < 40) {
      text.push_back("<>&"[next() % 3]);
    } else {
      const std::size_t word = 2 + next() % 8;
      for (std::size_t i = 0; i < word; ++i) {
        text.push_back(static_cast<char>('a' + next() % 26));
      }
      text.push_back(' ');
      lineLength += word + 1;
      if (lineLength > 70) {
        text.push_back('\n');
        lineLength = 0;
      }
    }
  }
  text.resize(size);
  return text;
}

}  // namespace zq::bench
