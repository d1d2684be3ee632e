#include "core/js_literal.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#ifndef _WIN32
#include <duktape.h>

#include "core/utf.h"
#include "vector_widths.h"
#endif

namespace zq {
namespace {

// The literal as both kinds of buffer write it; they must agree.
std::string literal(std::string_view text, char quote) {
  std::string out = "x=";
  appendJsLiteral(out, text, quote);
  TextBuffer buffer;
  buffer.append("x=");
  appendJsLiteral(buffer, text, quote);
  EXPECT_EQ(buffer.view(), out);
  return out.substr(2);
}

TEST(JsLiteral, EscapesWhatALiteralCannotHoldAndNothingElse) {
  struct Case {
    std::string text;
    char quote;
    std::string expected;
  } cases[] = {
      {"", '\'', "''"},
      {"plain text, 42", '\'', "'plain text, 42'"},
      {"it's \"so\"", '\'', "'it\\'s \"so\"'"},
      {"it's \"so\"", '"', "\"it's \\\"so\\\"\""},
      {"C:\\dir\\", '\'', "'C:\\\\dir\\\\'"},
      {"a\nb\r\nc\td", '\'', "'a\\nb\\r\\nc\\td'"},
      {std::string("\0\x01\x1f\x7f", 4), '\'', "'\\x00\\x01\\x1f\x7f'"},
      {"<\\/script>&", '"', "\"<\\\\/script>&\""},
      {"\xe2\x80\xa8|\xe2\x80\xa9", '\'', "'\\u2028|\\u2029'"},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", '\'', "'\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80'"},
      // Each byte outside a valid sequence becomes U+FFFD.
      {"a\xff"
       "b",
       '\'',
       "'a\xef\xbf\xbd"
       "b'"},
      {"\xe2\x82", '\'', "'\xef\xbf\xbd\xef\xbf\xbd'"},
      {"\xc0\xaf", '\'', "'\xef\xbf\xbd\xef\xbf\xbd'"},
      {"\xed\xa0\x80", '\'', "'\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd'"},
      {"\xf4\x90\x80\x80", '\'', "'\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd'"},
  };
  for (const Case& c : cases) EXPECT_EQ(literal(c.text, c.quote), c.expected) << c.text;
}

TEST(JsLiteral, AppendsToWhatIsThere) {
  std::string out = "api.data.FileList=";
  appendJsLiteral(out, "a,b", '"');
  EXPECT_EQ(out, "api.data.FileList=\"a,b\"");
}

#ifndef _WIN32
// The literal's value, as a script engine reads it, is the text itself (with
// U+FFFD for invalid bytes), for every quote and wherever the special
// characters fall relative to the vector loops' chunks; every vector width
// writes what the plain loop writes.
TEST(JsLiteral, TheEngineReadsBackExactlyTheText) {
  const std::string pieces[] = {"a",
                                "Z",
                                "'",
                                "\"",
                                "\\",
                                "\n",
                                "\r",
                                "\t",
                                std::string(1, '\0'),
                                "\x1f",
                                "\xe2\x80\xa8",
                                "\xe2\x80\xa9",
                                "\xc3\xa9",
                                "\xf0\x9f\x98\x80",
                                "\xff",
                                "\xe2\x82",
                                "/",
                                " "};
  duk_context* ctx = duk_create_heap_default();
  ASSERT_NE(ctx, nullptr);
  std::mt19937 rng(2028);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Up to a few hundred bytes: short texts and the bulk path's chunks.
    const int n = static_cast<int>(rng() % 160);
    for (int i = 0; i < n; ++i) {
      // Mostly plain letters, so that long plain runs and specials mix.
      text += rng() % 3 ? pieces[rng() % 2] : pieces[rng() % std::size(pieces)];
    }
    const char quote = round % 2 ? '\'' : '"';
    const std::string src = zq::test::sameAtEveryWidth([&] { return literal(text, quote); });
    ASSERT_EQ(duk_peval_lstring(ctx, src.data(), src.size()), 0)
        << src << ": " << duk_safe_to_string(ctx, -1);
    duk_size_t len = 0;
    const char* value = duk_get_lstring(ctx, -1, &len);
    ASSERT_NE(value, nullptr);
    // The engine keeps characters above U+FFFF as surrogate pairs.
    EXPECT_EQ(utf::fromSurrogateForm(std::string(value, len)), utf::repaired(text)) << src;
    duk_pop(ctx);
  }
  duk_destroy_heap(ctx);
}
#endif

}  // namespace
}  // namespace zq
