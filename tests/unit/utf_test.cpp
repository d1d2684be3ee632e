#include "core/utf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const std::string kEmoji = "\xF0\x9F\x98\x80";                    // U+1F600
const std::string kEmojiSurrogates = "\xED\xA0\xBD\xED\xB8\x80";  // D83D DE00 as 3-byte forms
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(Utf8, Validity) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"plain ASCII text that is longer than one word", true},
      {"\xC3\xA9\xE2\x82\xAC" + kEmoji + "\xF4\x8F\xBF\xBF", true},
      {"0123456789abcdef\x80", false},
      {"\xC0\xAF", false},
      {"\xE0\x9F\xBF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"abc\xE2\x82", false},
      {"\xF8\x88\x80\x80\x80", false},
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(zq::utf::isValid(text), valid) << testing::PrintToString(text);
  }
}

TEST(Utf8, BeforeNul) {
  EXPECT_EQ(zq::utf::beforeNul("init"), "init");
  EXPECT_EQ(zq::utf::beforeNul(std::string_view("in\0it", 5)), "in");
  EXPECT_EQ(zq::utf::beforeNul(std::string_view("\0x", 2)), "");
}

TEST(SurrogateForm, ToSplitsCharactersAboveFfff) {
  EXPECT_EQ(zq::utf::toSurrogateForm("a" + kEmoji + "\xC3\xA9"),
            "a" + kEmojiSurrogates + "\xC3\xA9");
  // Stray bytes, and surrogates that were already split, are not real UTF-8.
  EXPECT_EQ(zq::utf::toSurrogateForm("\xFF" + kEmojiSurrogates.substr(0, 3)),
            kReplacement + kReplacement + kReplacement + kReplacement);
}

TEST(SurrogateForm, FromJoinsPairsAndReplacesTheRest) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {kEmojiSurrogates, kEmoji},
      {kEmoji, kEmoji},  // written directly in the page's source
      {"x" + kEmojiSurrogates.substr(0, 3) + "y", "x" + kReplacement + "y"},  // lone high
      {kEmojiSurrogates.substr(3), kReplacement},                             // lone low
      {kEmojiSurrogates.substr(3) + kEmojiSurrogates.substr(0, 3), kReplacement + kReplacement},
      {kEmojiSurrogates.substr(0, 3) + kEmojiSurrogates, kReplacement + kEmoji},
      {"\xE2\x82", kReplacement + kReplacement},
      {"\xC3\xA9\xE2\x80\xA8", "\xC3\xA9\xE2\x80\xA8"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(zq::utf::fromSurrogateForm(in), out) << testing::PrintToString(in);
  }
  EXPECT_EQ(zq::utf::fromSurrogateForm(zq::utf::toSurrogateForm("a" + kEmoji + "b")),
            "a" + kEmoji + "b");
}

// The two repairs on the same texts: they agree on everything but the
// three-byte forms of surrogates, which bytes meant as UTF-8 count byte by
// byte and a page's string counts as UTF-16 units.
TEST(Repair, BytesAndPageStringsEachByTheirRule) {
  struct Case {
    std::string in;
    std::string bytes;  // repaired
    std::string page;   // fromSurrogateForm
  };
  const std::string r = kReplacement;
  const std::vector<Case> cases = {
      {"", "", ""},
      {"plain", "plain", "plain"},
      {"\xC3\xA9\xE2\x80\xA8" + kEmoji, "\xC3\xA9\xE2\x80\xA8" + kEmoji,
       "\xC3\xA9\xE2\x80\xA8" + kEmoji},
      {"a\xFF"
       "b",
       "a" + r + "b", "a" + r + "b"},
      {"\xC0\xAF", r + r, r + r},  // overlong
      {"\xE2\x82"
       "A",
       r + r + "A", r + r + "A"},                          // cut short
      {"\xF4\x90\x80\x80", r + r + r + r, r + r + r + r},  // above U+10FFFF
      {std::string("a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3)},
      // Where the rules part.
      {kEmojiSurrogates, r + r + r + r + r + r, kEmoji},
      {"x" + kEmojiSurrogates.substr(0, 3), "x" + r + r + r, "x" + r},
      {kEmojiSurrogates.substr(3) + "\xFF", r + r + r + r, r + r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(zq::utf::repaired(c.in), c.bytes);
    EXPECT_EQ(zq::utf::fromSurrogateForm(c.in), c.page);
    std::string spare = "unused";
    EXPECT_EQ(zq::utf::repaired(c.in, spare), c.bytes);
    spare = "unused";
    EXPECT_EQ(zq::utf::fromSurrogateForm(c.in, spare), c.page);
  }
}

TEST(Repair, ValidTextIsNotCopied) {
  const std::string text = "r\xC3\xA9sum\xC3\xA9 " + kEmoji + std::string(100, 'x');
  std::string spare;
  EXPECT_EQ(zq::utf::repaired(text, spare).data(), text.data());
  EXPECT_EQ(zq::utf::fromSurrogateForm(text, spare).data(), text.data());
  EXPECT_TRUE(spare.empty());
}

}  // namespace
