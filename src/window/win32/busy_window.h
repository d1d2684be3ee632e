#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "core/work_progress.h"
#include "window/win32/taskbar_progress.h"

namespace zq::win32 {

// The window's side of long work on Windows. While a page call runs, its
// service gives the window turns (WorkProgress); in each the thread looks at
// its queue without taking anything from it, which answers the messages that
// other threads and programs send and keeps the system from taking the
// window for hung, and draws the frame. The user's input, posted messages
// (timers, queued tasks, a close) and the page's own windows wait in the
// queue until the call has returned, so the page runs nothing meanwhile.
// After half a second of work the pointer shows that the window is busy and
// the taskbar button shows the progress, until the work ends.
class BusyWindow final : public WorkProgress {
 public:
  // `frame` is the top-level window (an HWND).
  BusyWindow(void* frame, std::unique_ptr<TaskbarProgress> taskbar);
  ~BusyWindow() override;
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;

  void begin() override;
  void report(std::uint64_t done, std::uint64_t total) override;
  void serveWindow() override;
  void end() override;

  static constexpr std::chrono::milliseconds kShowAfter{500};

 private:
  void show();
  void hide();

  void* frame_;
  std::unique_ptr<TaskbarProgress> taskbar_;
  int work_ = 0;
  std::chrono::steady_clock::time_point started_;
  bool shown_ = false;
  TaskbarProgress::State state_ = TaskbarProgress::State::kNone;
  bool cursorSet_ = false;
  void* previousCursor_ = nullptr;
};

}  // namespace zq::win32
