#pragma once

// The engine's requests to disable the host's modeless windows: it disables
// them while one of its own modal dialogs (an alert, a confirm) runs its
// message loop, and enables them again when the dialog ends. Each disabling
// holds the window busy, so that no task and no close happens in the middle
// of the page's statement. A disabling that is never ended would hold a
// close back for good; but such a dialog's loop always runs inside a message
// that the window's own loop dispatched, so when that loop takes its next
// message no dialog can still be open, and what is still counted is stale.
namespace zq::win32 {

class ModelessCount {
 public:
  // The engine disables the host's modeless windows: one more busy level.
  void disable() { ++disabled_; }
  // The engine enables them again: whether a busy level ends (an enabling
  // without a disabling before it ends none).
  bool enable() {
    if (disabled_ == 0) return false;
    --disabled_;
    return true;
  }
  // Back in the window's outermost loop: how many busy levels end because
  // no dialog can still hold them.
  int releaseStale() {
    const int stale = disabled_;
    disabled_ = 0;
    return stale;
  }

 private:
  int disabled_ = 0;
};

}  // namespace zq::win32
