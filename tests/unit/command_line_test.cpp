#include "core/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zq {
namespace {

TEST(CommandLine, QuotesOnlyWhatTheSplitterWouldBreak) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\"b", "a\\\"b"},                      // a quote alone needs no enclosing quotes
      {"C:\\dir\\file", "C:\\dir\\file"},      // backslashes not before a quote stay
      {"a\\\"b", "a\\\\\\\"b"},                // one backslash before a quote: three
      {"a\\\\\"b", "a\\\\\\\\\\\"b"},          // two backslashes before a quote: five
      {"C:\\My Dir\\", "\"C:\\My Dir\\\\\""},  // trailing backslash before the closing quote
      {"C:\\dir\\", "C:\\dir\\"},              // unquoted: the trailing backslash stays single
      {"https://x.example/a b?q=\"1\"", "\"https://x.example/a b?q=\\\"1\\\"\""},
      {"\xC3\xA9t\xC3\xA9 d", "\"\xC3\xA9t\xC3\xA9 d\""},
  };
  for (const auto& [arg, expected] : cases) {
    EXPECT_EQ(quoteArgument(arg), expected) << arg;
  }
}

TEST(CommandLine, JoinsProgramAndArgumentsWithSpaces) {
  EXPECT_EQ(buildCommandLine("rundll32", {"url.dll,FileProtocolHandler", ""}),
            "rundll32 url.dll,FileProtocolHandler \"\"");
  EXPECT_EQ(buildCommandLine("explorer", {"C:\\Users\\A B\\AppData\\Local\\ZendrikQuarv\\"}),
            "explorer \"C:\\Users\\A B\\AppData\\Local\\ZendrikQuarv\\\\\"");
  EXPECT_EQ(buildCommandLine("p", {}), "p");
}

}  // namespace
}  // namespace zq
