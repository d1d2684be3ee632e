#include "core/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace zq {
namespace {

// Standard base64 with padding, for building long inputs.
std::string encode(const std::string& bytes) {
  static constexpr char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {a[v >> 18], a[v >> 12 & 63], a[v >> 6 & 63], a[v & 63]};
  }
  if (bytes.size() - i == 1) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {a[v >> 18], a[v >> 12 & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    const unsigned v =
        static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += {a[v >> 18], a[v >> 12 & 63], a[v >> 6 & 63], '='};
  }
  return out;
}

// The whole result of the streaming decoder, gathered in memory.
Error decodeToString(std::string_view text, std::string& out) {
  out.clear();
  return base64::decode(text, [&out](const char* data, std::size_t size) {
    out.append(data, size);
    return Error{};
  });
}

TEST(Base64, DecodesValidTexts) {
  struct Case {
    std::string text, bytes;
  } cases[] = {
      {"", ""},
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"TWFuTWE=", "ManMa"},
      {"+/+/", "\xfb\xff\xbf"},
      {"AAAA", std::string(3, '\0')},
      // A final group that lacks only its padding is decoded whole.
      {"TWE", "Ma"},
      {"TQ", "M"},
      {"TQ=", "M"},
      // Line breaks count for nothing, wherever they stand.
      {"\r\nTW\r\nFu\n", "Man"},
      {"TQ=\r\n=\n", "M"},
      {"T\nQ", "M"},
      {"\n\n", ""},
  };
  for (const Case& c : cases) {
    std::string out = "stale";
    const Error e = decodeToString(c.text, out);
    EXPECT_FALSE(e) << c.text << ": " << e.text();
    EXPECT_EQ(out, c.bytes) << c.text;
  }
}

TEST(Base64, RefusesFaultyTexts) {
  const std::string cases[] = {
      "T",         // one character carries no byte
      "TWFuT",     // the same after a full group
      "TW u",      // space
      "TWFu\t",    // tab is not a line break
      "TWF*",      // outside the alphabet
      "TWFu-_",    // the URL-safe alphabet is another one
      "=AAA",      // padding too early
      "T===",      // padding too early
      "TQ==TWFu",  // text after padding
      "TWE=A",     // text after padding
      "TQ==\n=",   // a third padding character
      "TQ=A",      // a group broken by padding
      std::string("TW\0u", 4),
      "TWFu\xc3\xa9",
  };
  for (const std::string& text : cases) {
    EXPECT_TRUE(base64::decode(text, [](const char*, std::size_t) { return Error{}; }))
        << "accepted: " << text;
  }
}

TEST(Base64, LongPayloadsSurviveChunkingAndLineBreaks) {
  std::mt19937 rng(7);
  for (std::size_t size : {0u, 1u, 2u, 3u, 47u, 48u, 1000u, 65537u}) {
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    const std::string plain = encode(bytes);
    // MIME style: a line break every 76 characters.
    std::string wrapped;
    for (std::size_t i = 0; i < plain.size(); i += 76) wrapped += plain.substr(i, 76) + "\r\n";

    for (const std::string* text : {&plain, static_cast<const std::string*>(&wrapped)}) {
      for (std::size_t chunk : {64u, 1000u, 1u << 20}) {
        std::string out;
        std::size_t pieces = 0;
        const Error e = base64::decode(
            *text,
            [&](const char* data, std::size_t n) {
              EXPECT_LE(n, chunk < 64 ? 64 : chunk);
              out.append(data, n);
              ++pieces;
              return Error{};
            },
            chunk);
        ASSERT_FALSE(e) << e.text();
        ASSERT_EQ(out, bytes) << "size " << size << " chunk " << chunk;
        if (size > chunk) {
          EXPECT_GT(pieces, 1u);
        }
      }
    }
  }
}

TEST(Base64, AFaultLateInALongTextIsFound) {
  std::string text = encode(std::string(100000, 'x'));
  text[text.size() - 10] = '.';
  std::string out;
  const Error e = decodeToString(text, out);
  ASSERT_TRUE(e);
  EXPECT_NE(e.text().find(std::to_string(text.size() - 10)), std::string::npos) << e.text();
}

TEST(Base64, ASinkFailureStopsTheDecoding) {
  const std::string text = encode(std::string(10000, 'y'));
  int calls = 0;
  const Error e = base64::decode(
      text,
      [&](const char*, std::size_t) {
        ++calls;
        return Error::system(28, "disk full", false);
      },
      64);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.code(), 28);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace zq
