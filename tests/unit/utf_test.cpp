#include "core/utf.h"

#include <gtest/gtest.h>

#include <cstdint>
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

// Bytes meant as UTF-8 reach Win32 calls through toUtf16 and everything else
// through repaired: both must read every byte string as the same text.
TEST(Repair, BytesReadAsTheWin32TextsReadThem) {
  const std::string pieces[] = {"a",    "\x80", "\xBF", "\xC2",          "\xC3\xA9", "\xE0",
                                "\xA0", "\xED", "\x9F", "\xF0",          "\x90",     "\xF4",
                                "\x8F", "\xFF", kEmoji, kEmojiSurrogates};
  std::uint32_t seed = 7;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    seed = seed * 1103515245u + 12345u;
    const int count = static_cast<int>((seed >> 16) % 12);
    for (int i = 0; i < count; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += pieces[(seed >> 16) % std::size(pieces)];
    }
    const std::string clean = zq::utf::repaired(text);
    EXPECT_EQ(clean, zq::utf::fromUtf16(zq::utf::toUtf16(text))) << testing::PrintToString(text);
    EXPECT_TRUE(zq::utf::isValid(clean));
  }
}

}  // namespace
