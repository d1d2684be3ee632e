// The address handed to the Windows address handler, as a table.

#include "core/handler_address.h"

#include <gtest/gtest.h>

#include <string>

#include "core/command_line.h"

namespace zq {
namespace {

TEST(HandlerAddress, EncodesWhatTheCommandLineWouldQuoteAndNothingElse) {
  struct Case {
    std::string url;
    std::string expected;
  };
  const Case cases[] = {
      {"https://example.com/a?b=c#d", "https://example.com/a?b=c#d"},
      {"https://example.com/a b", "https://example.com/a%20b"},
      {"https://example.com/?q=\"x\"", "https://example.com/?q=%22x%22"},
      {"https://example.com/a\\\" b\\", "https://example.com/a\\%22%20b\\"},
      {"https://example.com/%20already", "https://example.com/%20already"},
      {std::string("http://e.com/\t\x01\x1f\x7f", 17), "http://e.com/%09%01%1F%7F"},
      {"mailto:a@example.com?subject=hello there", "mailto:a@example.com?subject=hello%20there"},
      {"https://example.com/\xc3\xa9", "https://example.com/\xc3\xa9"},
  };
  for (const Case& c : cases) {
    std::string encoded = addressForHandler(c.url);
    EXPECT_EQ(encoded, c.expected) << c.url;
    // On the command line the address stands exactly as it is: the handler,
    // which reads the rest of the line unsplit, sees no quoting.
    EXPECT_EQ(quoteArgument(encoded), encoded) << c.url;
  }
}

}  // namespace
}  // namespace zq
