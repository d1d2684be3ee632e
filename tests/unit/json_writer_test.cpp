#include "core/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/call_message.h"
#include "core/utf.h"
#include "vector_widths.h"

namespace {

struct EscapeCase {
  std::string input;
  std::string expected;  // without the enclosing quotes
};

const std::vector<EscapeCase>& escapeCases() {
  static const std::vector<EscapeCase> cases = {
      {"", ""},
      {"plain text / 123", "plain text / 123"},
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"\n\r\t", "\\n\\r\\t"},
      {std::string("\0", 1), "\\u0000"},
      {"\x01\x08\x0b\x0c\x1f", "\\u0001\\u0008\\u000b\\u000c\\u001f"},
      {"\x7f", "\x7f"},
      {"<a href='x'>&amp;</a>", "\\u003ca href='x'\\u003e\\u0026amp;\\u003c/a\\u003e"},
      {"\xE2\x80\xA8|\xE2\x80\xA9", "\\u2028|\\u2029"},
      {"\xE2\x80\xA7\xE2\x80\xAA", "\xE2\x80\xA7\xE2\x80\xAA"},  // neighbours of U+2028/9
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      // Each byte outside a valid sequence is one replacement.
      {"\x80", "\\ufffd"},
      {"\xFF\xFE", "\\ufffd\\ufffd"},
      {"\xC0\x80", "\\ufffd\\ufffd"},                        // overlong NUL
      {"\xC1\xBF", "\\ufffd\\ufffd"},                        // overlong two-byte
      {"\xE0\x80\xAF", "\\ufffd\\ufffd\\ufffd"},             // overlong three-byte
      {"\xF0\x8F\xBF\xBF", "\\ufffd\\ufffd\\ufffd\\ufffd"},  // overlong four-byte
      {"\xED\xA0\x80", "\\ufffd\\ufffd\\ufffd"},             // encoded surrogate
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},                      // U+D7FF is fine
      {"\xF4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},  // above U+10FFFF
      {"\xF5\x80\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},
      {"\xE2\x82", "\\ufffd\\ufffd"},  // truncated at the end
      {"\xE2\x82"
       "A",
       "\\ufffd\\ufffdA"},                                // truncated before ASCII
      {"\xF0\x9F\x98<", "\\ufffd\\ufffd\\ufffd\\u003c"},  // truncated before an escape
      {"\xC3\xC3\xA9", "\\ufffd\xC3\xA9"},                // lead byte before a valid pair
      {"\xE2\xE2\x80\xA8", "\\ufffd\\u2028"},
  };
  return cases;
}

std::string inQuotes(std::string_view body) { return "\"" + std::string(body) + "\""; }

TEST(JsonWriter, EscapesEachCase) {
  for (const EscapeCase& c : escapeCases()) {
    std::string out;
    zq::appendJsonString(out, c.input);
    EXPECT_EQ(out, inQuotes(c.expected)) << "input bytes: " << testing::PrintToString(c.input);
  }
}

// Long texts go through the bulk path in blocks; the cases placed at every
// alignment and across block borders must come out exactly as they do alone.
TEST(JsonWriter, LongTextMatchesCaseByCase) {
  std::string input;
  std::string expected;
  std::uint32_t seed = 1;
  while (input.size() < 50000) {
    for (const EscapeCase& c : escapeCases()) {
      seed = seed * 1103515245u + 12345u;
      // ASCII padding keeps a truncated sequence from joining the next case.
      const std::string pad(1 + (seed >> 16) % 37, 'x');
      input += pad + c.input;
      expected += pad + c.expected;
    }
  }
  const std::string out = zq::test::sameAtEveryWidth([&] {
    std::string out = "prefix:";
    zq::appendJsonString(out, input);
    return out;
  });
  EXPECT_EQ(out, "prefix:" + inQuotes(expected));
  // The script buffer gets the same text, also when it starts too small.
  const std::string buffered = zq::test::sameAtEveryWidth([&] {
    zq::TextBuffer buffer;
    buffer.append("prefix:");
    zq::appendJsonString(buffer, input);
    return std::string(buffer.view());
  });
  EXPECT_EQ(buffered, out);
}

// One character placed at every offset of the first chunks: it must come out
// whole also where it starts a chunk's first escape or runs past its end.
TEST(JsonWriter, OneCharacterAtEveryOffset) {
  const EscapeCase pieces[] = {{"\xE2\x82\xAC", "\xE2\x82\xAC"},
                               {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                               {"\xC3\xA9", "\xC3\xA9"},
                               {"\xE2\x80\xA9", "\\u2029"},
                               {"\xE2\x82", "\\ufffd\\ufffd"},
                               {"<", "\\u003c"},
                               {"\xE0\xA0\x80", "\xE0\xA0\x80"},
                               {"\xED\x9F\xBF", "\xED\x9F\xBF"},
                               {"\xE0\x80\xAF", "\\ufffd\\ufffd\\ufffd"},
                               {"\xED\xA0\x80", "\\ufffd\\ufffd\\ufffd"},
                               {"\xE2\x80\xA8", "\\u2028"},
                               {"\xE2\x80\xA7", "\xE2\x80\xA7"},
                               {"\xE5\x80", "\\ufffd\\ufffd"},
                               {"\xC3\xA9\xA9", "\xC3\xA9\\ufffd"}};
  for (const EscapeCase& piece : pieces) {
    for (std::size_t at = 0; at < 200; ++at) {
      const std::string before(at, 'x');
      const std::string after(150, 'y');
      const std::string out = zq::test::sameAtEveryWidth([&] {
        zq::TextBuffer out;
        zq::appendJsonString(out, before + piece.input + after);
        return std::string(out.view());
      });
      ASSERT_EQ(out, inQuotes(before + piece.expected + after))
          << testing::PrintToString(piece.input) << " at " << at;
    }
  }
}

TEST(JsonWriter, OnlyEscapesInLongText) {
  const std::string input(10000, '<');
  std::string expected;
  for (int i = 0; i < 10000; ++i) expected += "\\u003c";
  EXPECT_EQ(zq::test::sameAtEveryWidth([&] {
              std::string out;
              zq::appendJsonString(out, input);
              return out;
            }),
            inQuotes(expected));

  const std::string stray(9000, '\xFF');
  const std::string out = zq::test::sameAtEveryWidth([&] {
    std::string out;
    zq::appendJsonString(out, stray);
    return out;
  });
  EXPECT_EQ(out.size(), 2 + 6 * stray.size());
  EXPECT_EQ(out.substr(0, 13), "\"\\ufffd\\ufffd");
}

// Whatever the bytes, the result reads back as JSON to the same text with each
// stray byte replaced, and holds nothing that could end a script early.
TEST(JsonWriter, RandomBytesReadBackAsTheirCleanedText) {
  const std::string pieces[] = {"a",
                                "<",
                                ">",
                                "&",
                                "\"",
                                "\\",
                                "\n",
                                std::string(1, '\0'),
                                "\x1f",
                                "\x80",
                                "\xBF",
                                "\xC3",
                                "\xE2",
                                "\x82",
                                "\xA8",
                                "\xED",
                                "\xA0",
                                "\xF0",
                                "\x9F",
                                "\xF4",
                                "\x90",
                                "\xFF",
                                "\xC3\xA9",
                                "\xE2\x80\xA8",
                                "\xF0\x9F\x98\x80",
                                "0123456789abcdef"};
  std::uint32_t seed = 42;
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    seed = seed * 1103515245u + 12345u;
    // Up to a few hundred bytes: short texts and the bulk path's chunks.
    const int count = static_cast<int>((seed >> 16) % 120);
    for (int i = 0; i < count; ++i) {
      seed = seed * 1103515245u + 12345u;
      input += pieces[(seed >> 16) % std::size(pieces)];
    }
    const std::string message = zq::test::sameAtEveryWidth([&] {
      std::string message = R"({"params":[)";
      zq::appendJsonString(message, input);
      message += "]}";
      return message;
    });
    zq::CallMessage read;
    ASSERT_TRUE(zq::readCallMessage(message, read)) << testing::PrintToString(input);
    ASSERT_EQ(read.params.size(), 1u);
    EXPECT_EQ(read.params[0].text(), zq::utf::repaired(input)) << testing::PrintToString(input);
    EXPECT_EQ(message.find_first_of("<>&"), std::string::npos);
    EXPECT_EQ(message.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_TRUE(zq::utf::isValid(message));
    const std::string buffered = zq::test::sameAtEveryWidth([&] {
      zq::TextBuffer buffer;
      buffer.append(R"({"params":[)");
      zq::appendJsonString(buffer, input);
      buffer.append("]}");
      return std::string(buffer.view());
    });
    EXPECT_EQ(buffered, message);
  }
}

TEST(JsonWriter, TextTakenFromTheOutputItself) {
  std::string out = "<\"tag\">";
  zq::appendJsonString(out, out);
  EXPECT_EQ(out, "<\"tag\">\"\\u003c\\\"tag\\\"\\u003e\"");
}

TEST(JsonWriter, Integers) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0"},
      {8, "8"},
      {-1, "-1"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& [value, text] : cases) {
    std::string out = "x";
    zq::appendJsonInt(out, value);
    EXPECT_EQ(out, "x" + text);
  }
}

}  // namespace
