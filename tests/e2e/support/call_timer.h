#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "engine_times.h"

namespace zq::e2e {

// A timing probe for the benchmark host. Each page call that is not nested
// in another is reported with the seconds the host spent on it, the seconds
// it waited meanwhile for the page to run the scripts it sent, and the
// seconds that the engine spent on the call's texts (converting them,
// evaluating the scripts), as the page's side counted them into `engine`
// (none: zero).
class CallTimer {
 public:
  using Report = std::function<void(double hostSeconds, double pageSeconds, double engineSeconds)>;
  CallTimer(Report report, const EngineTimes* engine)
      : report_(std::move(report)), engine_(engine) {}

  void callBegun();
  void callEnded();
  void waitBegun() { waitStart_ = Clock::now(); }
  void waitEnded() { page_ += seconds(Clock::now() - waitStart_); }

 private:
  using Clock = std::chrono::steady_clock;
  static double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

  Report report_;
  const EngineTimes* engine_;
  Clock::time_point start_;
  Clock::time_point waitStart_;
  double page_ = 0;
  std::uint64_t totalAtStart_ = 0;
  std::uint64_t textAtStart_ = 0;
};

}  // namespace zq::e2e
