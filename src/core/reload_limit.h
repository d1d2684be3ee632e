#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace zq {

// How often the window loads the page again by itself after the page's
// process ended: at most `most` times within any `span`. A page that takes
// its process down while it loads would otherwise be loaded forever.
class ReloadLimit {
 public:
  using Clock = std::chrono::steady_clock;

  ReloadLimit(std::size_t most, Clock::duration span) : most_(most), span_(span) {}

  // The page's process ended at `now`: true when the page may be loaded
  // again by itself (the reload is counted), false when the window should
  // wait for the user instead. `now` never goes backwards.
  bool allowReload(Clock::time_point now);

 private:
  std::size_t most_;
  Clock::duration span_;
  std::deque<Clock::time_point> reloads_;  // the counted reloads within the span
};

}  // namespace zq
