#pragma once

#include <atomic>
#include <string_view>

namespace zq::platform {

// The moments of a replacement at which a process may be stopped without
// warning, named: the steps of a move ("set aside", "copying", "staged
// whole", "renamed in"), of a write ("staged"), of an extraction ("entry
// put in place") and of the journal ("journal staged"). The product
// installs no observer; the tests that kill the host at each step install
// one.
class StepObserver {
 public:
  virtual void reached(std::string_view step) = 0;

 protected:
  ~StepObserver() = default;
};

inline std::atomic<StepObserver*> stepObserver{nullptr};

inline void reachedStep(std::string_view step) {
  if (StepObserver* observer = stepObserver.load(std::memory_order_relaxed)) {
    observer->reached(step);
  }
}

}  // namespace zq::platform
