/*
 * Slides a window over granted reloads: expired times leave the front before the count decides.
 */
#include "core/reload_limit.h"

namespace zq {

bool ReloadLimit::allowReload(Clock::time_point now) {
  while (!reloads_.empty() && now - reloads_.front() >= span_) reloads_.pop_front();
  if (reloads_.size() >= most_) return false;
  reloads_.push_back(now);
  return true;
}

}  // namespace zq
