#pragma once

#include <chrono>
#include <cstdint>

namespace zq {

// The window's side of long work. A page call holds the window's thread
// until its service returns; a service that may run for seconds (a large
// package, a copy to another drive, a large data URL) reports how far it is
// and lets the window serve its queue at its points, so that the window can
// answer the system and show that it is busy, without the service knowing
// anything of windows. The window installs one for the duration of a page
// call; without one, nothing happens.
class WorkProgress {
 public:
  virtual ~WorkProgress() = default;
  // Long work begins. Work may nest (a status callback's own call), so the
  // window counts begins and ends.
  virtual void begin() = 0;
  // The work has reached `done` of `total` units (entries, bytes), or of an
  // unknown amount when `total` is 0: the window may show it.
  virtual void report(std::uint64_t done, std::uint64_t total) = 0;
  // The window answers what the system and other programs sent it and draws
  // itself; the user's input and the page wait until the call returns.
  virtual void serveWindow() = 0;
  // The work has ended, whether it succeeded or failed.
  virtual void end() = 0;
  // The least time between two turns (a report and a serving); a turn costs
  // the work its speed.
  virtual std::chrono::steady_clock::duration interval() const {
    return std::chrono::milliseconds(50);
  }
};

// Makes `progress` the hook of this thread until the scope ends, then puts the
// one before it back.
class WorkProgressInstall {
 public:
  explicit WorkProgressInstall(WorkProgress* progress);
  ~WorkProgressInstall();
  WorkProgressInstall(const WorkProgressInstall&) = delete;
  WorkProgressInstall& operator=(const WorkProgressInstall&) = delete;

 private:
  WorkProgress* previous_;
};

// One piece of long work as a service sees it: begins with the scope, ends
// with it on every way out, and reports its progress and serves the window at
// most once per the hook's interval, however often the service calls
// `reportAndServeWindow`; between turns a call costs one look at the clock.
class WorkTurns {
 public:
  WorkTurns();
  ~WorkTurns();
  WorkTurns(const WorkTurns&) = delete;
  WorkTurns& operator=(const WorkTurns&) = delete;

  void reportAndServeWindow(std::uint64_t done, std::uint64_t total) {
    if (!progress_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    next_ = now + progress_->interval();
    progress_->report(done, total);
    progress_->serveWindow();
  }

 private:
  WorkProgress* progress_;
  std::chrono::steady_clock::time_point next_;
};

}  // namespace zq
