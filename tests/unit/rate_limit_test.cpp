/*
 * Feeds a limiter of three reloads a minute with the times at which a page's process ended and
 * checks which endings may reload it. The times are made up from offsets, so the test never waits.
 */
#include "core/rate_limit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

struct Ending {
  long atMs;    // when the page's process ended, from the start
  bool reload;  // whether the page is loaded again by itself
};

struct LimitCase {
  std::string name;
  std::vector<Ending> endings;
};

TEST(RateLimit, ThreeWithinAMinute) {
  const std::vector<LimitCase> cases = {
      {"a page that dies at once, again and again",
       {{0, true}, {900, true}, {1800, true}, {2700, false}, {3600, false}}},
      {"endings spread over more than a minute",
       {{0, true}, {30000, true}, {59000, true}, {60000, true}, {61000, false}, {90000, true}}},
      {"the span counts from each reload, not from the first refusal",
       {{0, true},
        {1, true},
        {2, true},
        {59999, false},
        {60000, true},
        {60001, true},
        {60002, true},
        {60003, false}}},
      {"refusals are not counted",
       {{0, true}, {10, true}, {20, true}, {30, false}, {40, false}, {60010, true}}},
      {"a page that dies now and then",
       {{0, true}, {70000, true}, {140000, true}, {210000, true}, {280000, true}}},
  };
  const auto start = zq::RateLimit::Clock::time_point() + std::chrono::hours(1);
  for (const LimitCase& c : cases) {
    // allow keeps the reloads it granted, so each case needs a fresh limiter and endings in time
    // order. In the second case 60000 passes because the reload at 0 is a full minute old; 61000
    // fails because 30000, 59000 and 60000 still count.
    zq::RateLimit limit(3, std::chrono::minutes(1));
    for (const Ending& e : c.endings) {
      EXPECT_EQ(limit.allow(start + milliseconds(e.atMs)), e.reload)
          << c.name << ", ending at " << e.atMs << " ms";
    }
  }
}

}  // namespace
