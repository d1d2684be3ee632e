/*
 * Asks isAllowedStartUrl about each URL twice, with false for a release build's answer and true
 * for a development one's.
 */
#include "core/start_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct StartUrlCase {
  std::string url;
  bool release;
  bool development;
};

TEST(StartUrl, SharedTable) {
  // The included text becomes the rows of this initializer, so each row must follow the field
  // order of StartUrlCase: URL, release, development.
  const std::vector<StartUrlCase> cases = {
#include "start_url_cases.inc"
  };
  for (const StartUrlCase& c : cases) {
    EXPECT_EQ(zq::isAllowedStartUrl(c.url, false), c.release) << c.url;
    EXPECT_EQ(zq::isAllowedStartUrl(c.url, true), c.development) << c.url;
  }
}

// Rows a CMake cache value cannot carry, so they stay out of the shared table.
TEST(StartUrl, ControlCharactersAndBackslashes) {
  const std::vector<StartUrlCase> cases = {
      {"https://apps.zendrikquarv.example\n/", false, false},
      {"https://apps.zendrikquarv.example/\t", false, false},
      {std::string("http://127.0.0.1/\0", 18), false, false},
      {"http://evil.test\\@127.0.0.1/", false, false},
      {"http://127.0.0.1\\@evil.test/", false, false},
      {"https://apps.zendrikquarv.example/\x7f", false, false},
  };
  for (const StartUrlCase& c : cases) {
    EXPECT_EQ(zq::isAllowedStartUrl(c.url, false), c.release) << c.url;
    EXPECT_EQ(zq::isAllowedStartUrl(c.url, true), c.development) << c.url;
  }
}

}  // namespace
