#pragma once

namespace zq::gtkpage {

// What the page's side of the bridge tells about the engine's own work: the
// stretches in which the engine converts an invoke text to UTF-8 or
// evaluates a host script, the moments at which their results go to the
// host, and the end of each invoke call. The product's extension installs no
// observer; a build for measurements does (see `startPageBridge`).
class EngineObserver {
 public:
  // The engine starts and ends one stretch of work. Stretches nest: a
  // script's evaluation holds the calls that the script makes.
  virtual void workBegun() = 0;
  virtual void workEnded() = 0;
  // An invoke text has been converted and is about to go to the host: the
  // call is open from now on, until `callReturned`.
  virtual void textSending() = 0;
  virtual void callReturned() = 0;
  // A host script has run; its answer is about to go to the host.
  virtual void scriptAnswering() = 0;

 protected:
  ~EngineObserver() = default;
};

// One stretch of the engine's work, told to the observer when there is one.
class EngineWork {
 public:
  explicit EngineWork(EngineObserver* observer) : observer_(observer) {
    if (observer_) observer_->workBegun();
  }
  ~EngineWork() {
    if (observer_) observer_->workEnded();
  }
  EngineWork(const EngineWork&) = delete;
  EngineWork& operator=(const EngineWork&) = delete;

 private:
  EngineObserver* observer_;
};

}  // namespace zq::gtkpage
