/*
 * Keeps a sliding window of granted times, oldest first; a refused call leaves no entry.
 */
#include "core/rate_limit.h"

namespace zq {

bool RateLimit::allow(Clock::time_point now) {
  while (!allowed_.empty() && now - allowed_.front() >= span_) allowed_.pop_front();
  if (allowed_.size() >= most_) return false;
  allowed_.push_back(now);
  return true;
}

}  // namespace zq
