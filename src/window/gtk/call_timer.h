#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace zq {

// A timing probe for the benchmark host; the product installs none. Each page
// call that is not nested in another is reported with the seconds the host
// spent on it, the seconds it waited meanwhile for the page to run the
// scripts it sent, and the seconds that the engine spent on the call's texts
// (converting them, evaluating the scripts), as the page's side measured them.
class CallTimer {
 public:
  using Report = std::function<void(double hostSeconds, double pageSeconds, double engineSeconds)>;
  explicit CallTimer(Report report) : report_(std::move(report)) {}

  void beginCall();
  void addEngine(std::uint64_t micros) { engine_ += static_cast<double>(micros) / 1e6; }
  void endCall();

  // Counts the time from its making to its end as waiting for the page,
  // when a timer is given and `counts` holds.
  class PageWait {
   public:
    PageWait(CallTimer* timer, bool counts) : timer_(counts ? timer : nullptr) {
      if (timer_) start_ = Clock::now();
    }
    ~PageWait() {
      if (timer_) timer_->page_ += seconds(Clock::now() - start_);
    }
    PageWait(const PageWait&) = delete;
    PageWait& operator=(const PageWait&) = delete;

   private:
    CallTimer* timer_;
    std::chrono::steady_clock::time_point start_;
  };

 private:
  using Clock = std::chrono::steady_clock;
  static double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

  Report report_;
  Clock::time_point start_;
  double page_ = 0;
  double engine_ = 0;
};

}  // namespace zq
