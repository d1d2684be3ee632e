#include "core/work_progress.h"

namespace zq {
namespace {

// The hook of the window's thread. Services run on that thread, and their
// worker threads never give turns, so each thread sees only its own.
thread_local WorkProgress* installed = nullptr;

}  // namespace

WorkProgressInstall::WorkProgressInstall(WorkProgress* progress) : previous_(installed) {
  installed = progress;
}

WorkProgressInstall::~WorkProgressInstall() { installed = previous_; }

WorkTurns::WorkTurns() : progress_(installed) {
  if (!progress_) return;
  progress_->begin();
  next_ = std::chrono::steady_clock::now() + progress_->interval();
}

WorkTurns::~WorkTurns() {
  if (progress_) progress_->end();
}

}  // namespace zq
