/*
 * Splits a call's elapsed time: host seconds are the total less page waits.
 */
#include "window/gtk/call_timer.h"

namespace zq {

void CallTimer::beginCall() {
  start_ = Clock::now();
  page_ = engine_ = 0;
}

void CallTimer::endCall() {
  double total = seconds(Clock::now() - start_);
  if (report_) report_(total - page_, page_, engine_);
}

}  // namespace zq
