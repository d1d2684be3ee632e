#include "window/win32/busy_window.h"

#include <windows.h>

namespace zq::win32 {
namespace {

// A turn draws the frame at most this many times.
constexpr int kMostPaints = 8;

}  // namespace

BusyWindow::BusyWindow(void* frame, std::unique_ptr<TaskbarProgress> taskbar)
    : frame_(frame), taskbar_(std::move(taskbar)) {}

BusyWindow::~BusyWindow() { hide(); }

void BusyWindow::begin() {
  if (work_++ == 0) started_ = std::chrono::steady_clock::now();
}

void BusyWindow::report(std::uint64_t done, std::uint64_t total) {
  if (work_ == 0) return;
  if (!shown_ && std::chrono::steady_clock::now() - started_ >= kShowAfter) show();
  if (shown_) {
    const TaskbarProgress::State want =
        total > 0 ? TaskbarProgress::State::kNormal : TaskbarProgress::State::kIndeterminate;
    if (want != state_) taskbar_->setState(state_ = want);
    if (total > 0) taskbar_->setValue(done, total);
  }
}

void BusyWindow::serveWindow() {
  if (work_ == 0) return;
  // Looking at the queue answers what other threads and programs sent and
  // marks the thread as responsive; nothing is taken from the queue.
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0,
               PM_NOREMOVE | PM_QS_SENDMESSAGE | PM_QS_POSTMESSAGE | PM_QS_PAINT);
  // The frame's own drawing. The filter also brings the page's windows,
  // which draw only once the call has returned.
  const HWND frame = static_cast<HWND>(frame_);
  for (int i = 0; i < kMostPaints &&
                  PeekMessageW(&msg, frame, WM_PAINT, WM_PAINT, PM_NOREMOVE | PM_QS_PAINT) &&
                  msg.hwnd == frame;
       ++i) {
    PeekMessageW(&msg, frame, WM_PAINT, WM_PAINT, PM_REMOVE | PM_QS_PAINT);
    DispatchMessageW(&msg);
  }
}

void BusyWindow::end() {
  if (work_ == 0 || --work_ > 0) return;
  hide();
}

void BusyWindow::show() {
  shown_ = true;
  // The pointer is shared with every other window: it changes only over this
  // one, and its own message (WM_SETCURSOR) waits with the user's input.
  const HWND frame = static_cast<HWND>(frame_);
  POINT at{};
  if (!GetCursorPos(&at)) return;
  const HWND under = WindowFromPoint(at);
  if (!under || (under != frame && !IsChild(frame, under))) return;
  previousCursor_ = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
  cursorSet_ = true;
}

void BusyWindow::hide() {
  if (!shown_) return;
  shown_ = false;
  if (cursorSet_) SetCursor(static_cast<HCURSOR>(previousCursor_));
  cursorSet_ = false;
  previousCursor_ = nullptr;
  if (state_ != TaskbarProgress::State::kNone) {
    state_ = TaskbarProgress::State::kNone;
    taskbar_->setState(state_);
  }
}

}  // namespace zq::win32
