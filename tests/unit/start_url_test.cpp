#include "core/start_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct StartUrlCase {
  std::string url;
  bool allowed;
};

TEST(StartUrl, SharedTable) {
  const std::vector<StartUrlCase> cases = {
#include "start_url_cases.inc"
  };
  for (const StartUrlCase& c : cases) {
    EXPECT_EQ(zq::isAllowedStartUrl(c.url), c.allowed) << c.url;
  }
}

// Rows a CMake cache value cannot carry, so they stay out of the shared table.
TEST(StartUrl, ControlCharactersAndBackslashes) {
  const std::vector<StartUrlCase> cases = {
      {"https://apps.zendrikquarv.example\n/", false},
      {"https://apps.zendrikquarv.example/\t", false},
      {std::string("http://127.0.0.1/\0", 18), false},
      {"http://evil.test\\@127.0.0.1/", false},
      {"http://127.0.0.1\\@evil.test/", false},
      {"https://apps.zendrikquarv.example/\x7f", false},
  };
  for (const StartUrlCase& c : cases) {
    EXPECT_EQ(zq::isAllowedStartUrl(c.url), c.allowed) << c.url;
  }
}

}  // namespace
