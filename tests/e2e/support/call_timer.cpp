#include "call_timer.h"

namespace zq::e2e {

void CallTimer::callBegun() {
  start_ = Clock::now();
  page_ = 0;
  // The page waits in this call and changes neither counter until the host
  // sends it a script; the call's own text is the latest one.
  if (!engine_) return;
  totalAtStart_ = engine_->totalMicros.load();
  textAtStart_ = engine_->latestTextMicros.load();
}

void CallTimer::callEnded() {
  double total = seconds(Clock::now() - start_);
  // The page may already be on its way to its next call; that changes only
  // `latestTextMicros` (see EngineTimes).
  std::uint64_t micros = engine_ ? engine_->totalMicros.load() - totalAtStart_ + textAtStart_ : 0;
  double engine = static_cast<double>(micros) / 1e6;
  if (report_) report_(total - page_, page_, engine);
}

}  // namespace zq::e2e
