/*
 * Feeds JSON texts to readCallMessage and checks both its yes-or-no answer and the CallMessage it
 * fills. Accepted texts are compared field by field: scope, method, and for each parameter its
 * kind, decoded text, raw spelling or boolean value. Refused texts are checked for the answer
 * alone. The later tests stress the reader itself, with nesting at and far past the depth limit
 * and with one long string whose special characters fall at shifting offsets.
 */
#include "core/call_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = zq::CallParam::Kind;

TEST(CallMessage, ReadsWhatTheBindScriptSends) {
  // The last check compares addresses inside this buffer, so the message must be parsed from this
  // variable, which has to outlive the parameters read from it.
  const std::string text =
      R"({"scope":"api","method":"WriteFile","params":["a.txt","hello",false]})";
  zq::CallMessage m;
  ASSERT_TRUE(zq::readCallMessage(text, m));
  EXPECT_EQ(m.scope, "api");
  EXPECT_EQ(m.method, "WriteFile");
  ASSERT_EQ(m.params.size(), 3u);
  EXPECT_EQ(m.params[0].kind, Kind::String);
  EXPECT_EQ(m.params[0].text(), "a.txt");
  EXPECT_EQ(m.params[1].text(), "hello");
  EXPECT_EQ(m.params[2].kind, Kind::Boolean);
  EXPECT_FALSE(m.params[2].boolean);
  // A string without escapes is a view into the message, not a copy.
  EXPECT_EQ(m.params[1].text().data(), text.data() + text.find("hello"));
}

TEST(CallMessage, RecordsEachParamKind) {
  // All four white space characters of JSON surround the tokens here, and scope and method are
  // left out on purpose: absent keys give empty strings, not a refusal.
  const std::string text =
      " \t\r\n{ \"params\" : [ null , true , -0.5e+3 , \"s\" , [1,[2]] , {\"k\":{}} , 0 ] } \n";
  zq::CallMessage m;
  ASSERT_TRUE(zq::readCallMessage(text, m));
  const std::vector<Kind> kinds = {Kind::Null,  Kind::Boolean, Kind::Number, Kind::String,
                                   Kind::Array, Kind::Object,  Kind::Number};
  ASSERT_EQ(m.params.size(), kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(m.params[i].kind, kinds[i]) << i;
  EXPECT_TRUE(m.params[1].boolean);
  // A number keeps its spelling: raw holds "-0.5e+3", not a converted -500.
  EXPECT_EQ(m.params[2].raw, "-0.5e+3");
  EXPECT_TRUE(m.scope.empty());
  EXPECT_TRUE(m.method.empty());
}

TEST(CallMessage, DecodesEscapes) {
  // In raw literals the backslashes reach the reader undecoded. The last three parameters are a
  // high surrogate alone, a low one followed by x, and a high one followed by an escape that is no
  // low surrogate.
  const std::string text =
      R"({"scope":"\u0061pi","method":"Read\u0046ile","params":)"
      R"(["\"\\\/\b\f\n\r\t","\u00e9\u20ac\ud83d\ude00","\ud83d","\ude00x","\ud83d\u0041"]})";
  zq::CallMessage m;
  ASSERT_TRUE(zq::readCallMessage(text, m));
  EXPECT_EQ(m.scope, "api");
  EXPECT_EQ(m.method, "ReadFile");
  ASSERT_EQ(m.params.size(), 5u);
  EXPECT_EQ(m.params[0].text(), "\"\\/\b\f\n\r\t");
  // The pair D83D DE00 is one character: 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in
  // UTF-8.
  EXPECT_EQ(m.params[1].text(), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // A surrogate escape outside a pair becomes U+FFFD.
  EXPECT_EQ(m.params[2].text(), "\xEF\xBF\xBD");
  EXPECT_EQ(m.params[3].text(), "\xEF\xBF\xBDx");
  // The escape after the unpaired surrogate is still decoded by itself, giving the A. The expected
  // literal is split because A is a hex digit and would otherwise join \xBD.
  EXPECT_EQ(m.params[4].text(),
            "\xEF\xBF\xBD"
            "A");
  // Raw UTF-8 passes through untouched.
  ASSERT_TRUE(zq::readCallMessage("{\"params\":[\"\xC3\xA9\xF0\x9F\x98\x80\"]}", m));
  EXPECT_EQ(m.params[0].text(), "\xC3\xA9\xF0\x9F\x98\x80");
}

struct KeyCase {
  std::string text;
  std::string scope;
  std::string method;
  size_t paramCount;
};

TEST(CallMessage, KeysMatchExactlyThenWithoutCaseAndLastWins) {
  const std::vector<KeyCase> cases = {
      {R"({"method":"A","METHOD":"B"})", "", "A", 0},
      {R"({"METHOD":"B","method":"A"})", "", "A", 0},
      {R"({"Method":"A","METHOD":"B"})", "", "B", 0},
      {R"({"method":"A","method":"B"})", "", "B", 0},
      {R"({"method":"A","method":null})", "", "", 0},
      {R"({"SCOPE":"api","Method":"X","PARAMS":[1,2]})", "api", "X", 2},
      {R"({"params":[1],"Params":[1,2,3]})", "", "", 1},
      {R"({"params":[1],"params":null})", "", "", 0},
      {R"({"scope":"api","scopes":"x","\u0073cope":"b"})", "b", "", 0},
      {R"({"other":{"scope":"x"},"method ":"y","":1})", "", "", 0},
      {R"({"scope":"api","method":"OpenDataFolder"})", "api", "OpenDataFolder", 0},
      {R"({})", "", "", 0},
      {R"(null)", "", "", 0},
      {R"({"scope":null,"method":null,"params":null})", "", "", 0},
  };
  for (const KeyCase& c : cases) {
    // A new message for each row, so that no value left by an earlier row can pass for this one's.
    zq::CallMessage m;
    ASSERT_TRUE(zq::readCallMessage(c.text, m)) << c.text;
    EXPECT_EQ(m.scope, c.scope) << c.text;
    EXPECT_EQ(m.method, c.method) << c.text;
    EXPECT_EQ(m.params.size(), c.paramCount) << c.text;
  }
}

TEST(CallMessage, RefusesTextsThatAreNotHandled) {
  // A field's kind is checked even where its key would lose: "METHOD":2 is refused although
  // "method":"A" is the better match. The text holding a NUL is built with its length, 16, since
  // construction from the pointer alone would stop at that byte.
  const std::vector<std::string> texts = {
      // Not JSON at all, or not only one value.
      "",
      " ",
      "init",
      "{",
      "}",
      R"({"scope":"api"} x)",
      R"({"scope":"api"}{})",
      "nul",
      "nulll",
      // JSON, but neither an object nor null.
      "[]",
      "\"init\"",
      "42",
      "true",
      // Fields of the wrong kind, under any spelling of their keys.
      R"({"scope":1})",
      R"({"method":true})",
      R"({"method":["A"]})",
      R"({"scope":{}})",
      R"({"params":"a"})",
      R"({"params":{}})",
      R"({"params":5})",
      R"({"method":"A","METHOD":2})",
      R"({"PARAMS":{},"params":[]})",
      // Strict grammar.
      R"({"params":[1,]})",
      R"({"params":[,1]})",
      R"({"scope":"api",})",
      R"({,})",
      R"({"params":[01]})",
      R"({"params":[1.]})",
      R"({"params":[.5]})",
      R"({"params":[-]})",
      R"({"params":[1e]})",
      R"({"params":[+1]})",
      R"({"params":[NaN]})",
      R"({"params":[True]})",
      R"({'scope':'api'})",
      R"({scope:"api"})",
      R"({"scope" "api"})",
      R"({"a":1 "b":2})",
      R"({"params":["\x41"]})",
      R"({"params":["\u12"]})",
      R"({"params":["\u12G4"]})",
      R"({"params":["open)",
      R"({"params":["a\"]})",
      R"({"x":[}})",
      // Control characters and invalid UTF-8 inside strings.
      "{\"params\":[\"a\nb\"]}",
      "{\"params\":[\"a\tb\"]}",
      std::string("{\"params\":[\"\0\"]}", 16),
      "{\"params\":[\"\xFF\"]}",
      "{\"params\":[\"\xC3\"]}",
      "{\"params\":[\"\xED\xA0\x80\"]}",
      "{\"m\xC3\":1}",
      // White space that JSON does not allow.
      "\f{}",
      "{}\v",
  };
  for (const std::string& text : texts) {
    zq::CallMessage m;
    EXPECT_FALSE(zq::readCallMessage(text, m)) << testing::PrintToString(text);
  }
}

TEST(CallMessage, NestingIsLimited) {
  // Puts depth arrays inside params. With the two outer levels, 510 makes 512, the deepest
  // accepted, and 511 makes 513.
  auto nested = [](int depth) {
    return R"({"params":[)" + std::string(depth, '[') + std::string(depth, ']') + "]}";
  };
  zq::CallMessage m;
  // The message object and params are two levels of their own.
  EXPECT_TRUE(zq::readCallMessage(nested(510), m));
  EXPECT_FALSE(zq::readCallMessage(nested(511), m));
  EXPECT_FALSE(zq::readCallMessage(nested(100000), m));
  // The depth sits under a key that fills no field, so values that are only skipped must end in a
  // plain refusal too.
  const std::string deepObject = R"({"x":)" + std::string(200000, '[') + "}";
  EXPECT_FALSE(zq::readCallMessage(deepObject, m));
}

TEST(CallMessage, LongStringAcrossTheBulkScan) {
  // Escapes, a quote and multi-byte characters at positions around the
  // many-bytes-at-a-time scan.
  std::string body;
  // What body must decode to; both grow in step, but an escape takes two bytes in body and one
  // here.
  std::string value;
  // Plain runs of 0 to 69 bytes alternate with four kinds of special character, which shifts the
  // offsets: i = 1 gives one letter and a two-byte character, i = 71 one letter and a four-byte
  // one.
  for (int i = 0; i < 300; ++i) {
    body.append(static_cast<size_t>(i % 70), 'a');
    value.append(static_cast<size_t>(i % 70), 'a');
    switch (i % 4) {
      case 0:
        body += "\\\"";
        value += "\"";
        break;
      case 1:
        body += "\xC3\xA9";
        value += "\xC3\xA9";
        break;
      case 2:
        body += "\\n";
        value += "\n";
        break;
      default:
        body += "\xF0\x9F\x98\x80";
        value += "\xF0\x9F\x98\x80";
        break;
    }
  }
  zq::CallMessage m;
  ASSERT_TRUE(zq::readCallMessage(R"({"params":[")" + body + R"("]})", m));
  EXPECT_EQ(m.params.at(0).text(), value);
  // The bad byte stands between two good halves, so it is met only after much valid text. The last
  // round, i = 299, ends body with a complete four-byte character, so the 0x80 tried next is a
  // stray continuation byte.
  EXPECT_FALSE(zq::readCallMessage(R"({"params":[")" + body + "\x01" + body + R"("]})", m));
  EXPECT_FALSE(zq::readCallMessage(R"({"params":[")" + body + "\x80" + body + R"("]})", m));
}

}  // namespace
