#include "core/utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kEmoji = "\xF0\x9F\x98\x80";                    // U+1F600
const std::string kEmojiSurrogates = "\xED\xA0\xBD\xED\xB8\x80";  // D83D DE00 as 3-byte forms
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(Utf16, FromUtf16JoinsPairsAndReplacesLoneSurrogates) {
  const std::vector<std::pair<std::u16string, std::string>> cases = {
      {u"", ""},
      {u"abc", "abc"},
      {u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
      {std::u16string{0xD83D, 0xDE00}, kEmoji},
      {std::u16string{0xD83D}, kReplacement},
      {std::u16string{0xDE00, 0xD83D}, kReplacement + kReplacement},
      {std::u16string{0xD83D, u'x'}, kReplacement + "x"},
      {std::u16string{0xD83D, 0xD83D, 0xDE00}, kReplacement + kEmoji},
      {std::u16string{u'a', 0, u'b'}, std::string("a\0b", 3)},
  };
  for (const auto& [wide, narrow] : cases) {
    EXPECT_EQ(zq::utf::fromUtf16(wide), narrow);
  }
}

TEST(Utf16, ToUtf16ReplacesEachStrayByte) {
  EXPECT_EQ(zq::utf::toUtf16("a\xC3\xA9" + kEmoji), (std::u16string{u'a', 0xE9, 0xD83D, 0xDE00}));
  EXPECT_EQ(zq::utf::toUtf16("\xE2\x82"
                             "A"),
            (std::u16string{0xFFFD, 0xFFFD, u'A'}));
  EXPECT_EQ(zq::utf::toUtf16("\xED\xA0\x80"), (std::u16string{0xFFFD, 0xFFFD, 0xFFFD}));
  EXPECT_EQ(zq::utf::toUtf16("\xF4\x8F\xBF\xBF"), (std::u16string{0xDBFF, 0xDFFF}));
  EXPECT_EQ(zq::utf::fromUtf16(zq::utf::toUtf16("r\xC3\xA9sum\xC3\xA9 \xE2\x80\xA8")),
            "r\xC3\xA9sum\xC3\xA9 \xE2\x80\xA8");
}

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

}  // namespace
