/*
 * Shows progress on a window's taskbar button through the shell's ITaskbarList3, or ignores it
 * when that object cannot be set up; callers get a usable object either way and need no null
 * check.
 */
#include "window/win32/taskbar_progress.h"

#include <windows.h>

#include <shobjidl.h>

#include "platform/win32/com_ptr.h"

namespace zq::win32 {
namespace {

class SystemTaskbarProgress final : public TaskbarProgress {
 public:
  SystemTaskbarProgress(HWND hwnd, ComPtr<ITaskbarList3> list)
      : hwnd_(hwnd), list_(std::move(list)) {}

  void setState(State state) override {
    // kNone has no line of its own: it keeps this default, which removes the bar.
    TBPFLAG flag = TBPF_NOPROGRESS;
    if (state == State::kIndeterminate) flag = TBPF_INDETERMINATE;
    if (state == State::kNormal) flag = TBPF_NORMAL;
    list_->SetProgressState(hwnd_, flag);
  }
  // 30 of 120 fills a quarter of the button.
  void setValue(std::uint64_t done, std::uint64_t total) override {
    list_->SetProgressValue(hwnd_, done, total);
  }

 private:
  HWND hwnd_;
  ComPtr<ITaskbarList3> list_;
};

class NoTaskbarProgress final : public TaskbarProgress {
 public:
  void setState(State) override {}
  void setValue(std::uint64_t, std::uint64_t) override {}
};

}  // namespace

std::unique_ptr<TaskbarProgress> systemTaskbarProgress(void* hwnd) {
  ComPtr<ITaskbarList3> list;
  // HrInit must succeed before the list's other methods are used; the || reaches it only once
  // `list` is set.
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                              list.putVoid())) ||
      FAILED(list->HrInit())) {
    return std::make_unique<NoTaskbarProgress>();
  }
  return std::make_unique<SystemTaskbarProgress>(static_cast<HWND>(hwnd), std::move(list));
}

}  // namespace zq::win32
