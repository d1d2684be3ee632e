#pragma once

#include <cstdint>
#include <memory>

namespace zq::win32 {

// The progress that the taskbar button of a window shows. Behind this small
// interface so that a test can record what the window asks of it.
class TaskbarProgress {
 public:
  enum class State { kNone, kIndeterminate, kNormal };
  virtual ~TaskbarProgress() = default;
  virtual void setState(State state) = 0;
  // `done` of `total`, total above 0.
  virtual void setValue(std::uint64_t done, std::uint64_t total) = 0;
};

// The system's taskbar button of the window `hwnd` (an HWND); where the
// system offers none, progress shows nowhere. Needs COM on this thread.
std::unique_ptr<TaskbarProgress> systemTaskbarProgress(void* hwnd);

}  // namespace zq::win32
