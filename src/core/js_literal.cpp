#include "core/js_literal.h"

#include <cstdint>
#include <cstring>

#include "core/utf8_sequence.h"

namespace zq {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

std::uint64_t hasZeroByte(std::uint64_t v) { return (v - kOnes) & ~v & kHigh; }

// Non-zero when any of the eight bytes is a control character, non-ASCII,
// the backslash or the quote. Borrows only arise below a byte that already
// counts, so the answer for the word as a whole is exact.
std::uint64_t needsLook(std::uint64_t x, std::uint64_t quotes) {
  return (((x - kOnes * 0x20) | x) & kHigh) | hasZeroByte(x ^ (kOnes * '\\')) |
         hasZeroByte(x ^ quotes);
}

void appendEscape(std::string& out, unsigned char c) {
  static constexpr char hex[] = "0123456789abcdef";
  switch (c) {
    case '\n': out.append("\\n", 2); return;
    case '\r': out.append("\\r", 2); return;
    case '\t': out.append("\\t", 2); return;
    default: break;
  }
  if (c < 0x20) {
    const char esc[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
    out.append(esc, 4);
  } else {
    const char esc[2] = {'\\', static_cast<char>(c)};
    out.append(esc, 2);
  }
}

}  // namespace

void appendJsLiteral(std::string& out, std::string_view text, char quote) {
  out.reserve(out.size() + text.size() + text.size() / 16 + 2);
  out.push_back(quote);
  const auto q = static_cast<unsigned char>(quote);
  const std::uint64_t quotes = kOnes * q;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  const auto* run = p;  // start of the bytes that are copied unchanged
  auto flushRun = [&] { out.append(reinterpret_cast<const char*>(run), p - run); };

  while (p < end) {
    while (end - p >= 8) {
      std::uint64_t x;
      std::memcpy(&x, p, 8);
      if (needsLook(x, quotes)) break;
      p += 8;
    }
    if (p == end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      if (c >= 0x20 && c != '\\' && c != q) {
        ++p;
        continue;
      }
      flushRun();
      appendEscape(out, c);
      run = ++p;
      continue;
    }
    char32_t cp;
    const std::size_t n = utf8::sequenceLength(p, end, cp);
    if (n == 0) {
      flushRun();
      out.append("\xEF\xBF\xBD", 3);
      run = ++p;
    } else if (cp == 0x2028 || cp == 0x2029) {
      // Line and paragraph separators end a line inside a script literal.
      flushRun();
      out.append(cp == 0x2028 ? "\\u2028" : "\\u2029", 6);
      p += 3;
      run = p;
    } else {
      p += n;
    }
  }
  flushRun();
  out.push_back(quote);
}

}  // namespace zq
