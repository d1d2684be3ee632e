#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace zq {

// At most `most` events within any `span`. The window counts with it what a
// page could otherwise make it do without end: loading the page again by
// itself after the page's process ended (a page that takes its process down
// while it loads), and handing addresses to the user's browser.
class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;

  RateLimit(std::size_t most, Clock::duration span) : most_(most), span_(span) {}

  // An event at `now`: true when it may happen (it is counted), false when
  // it may not (it is not). `now` never goes backwards.
  bool allow(Clock::time_point now);

 private:
  std::size_t most_;
  Clock::duration span_;
  std::deque<Clock::time_point> allowed_;  // the counted events within the span
};

}  // namespace zq
