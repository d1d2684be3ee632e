// Long work on the window's thread, in a frame with a child that stands in
// for the page's control: the system keeps getting its answers, the taskbar
// shows the progress, and input posted meanwhile reaches the page only after
// the work.

#include "window/win32/busy_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zq::win32 {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class RecordingTaskbar final : public TaskbarProgress {
 public:
  explicit RecordingTaskbar(std::vector<std::string>& calls) : calls_(calls) {}
  void setState(State state) override {
    const char* names[] = {"none", "indeterminate", "normal"};
    calls_.push_back(std::string("state ") + names[static_cast<int>(state)]);
  }
  void setValue(std::uint64_t done, std::uint64_t total) override {
    calls_.push_back("value " + std::to_string(done) + "/" + std::to_string(total));
  }

 private:
  std::vector<std::string>& calls_;
};

// What the page's stand-in received, and whether the work was running then.
std::atomic<bool> working{false};
std::vector<std::string> pageInput;

LRESULT CALLBACK pageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_LBUTTONDOWN) {
    pageInput.push_back(std::string(message == WM_KEYDOWN ? "key" : "click") +
                        (working ? " during the work" : " after the work"));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

struct Frame {
  Frame() {
    WNDCLASSW pageClass{};
    pageClass.lpfnWndProc = pageProc;
    pageClass.hInstance = GetModuleHandleW(nullptr);
    pageClass.lpszClassName = L"ZqBusyTestPage";
    RegisterClassW(&pageClass);
    WNDCLASSW frameClass{};
    frameClass.lpfnWndProc = DefWindowProcW;
    frameClass.hInstance = GetModuleHandleW(nullptr);
    frameClass.lpszClassName = L"ZqBusyTestFrame";
    RegisterClassW(&frameClass);
    frame = CreateWindowExW(0, L"ZqBusyTestFrame", L"long work", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            10, 10, 400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    page = CreateWindowExW(0, L"ZqBusyTestPage", L"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, frame,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~Frame() { DestroyWindow(frame); }
  HWND frame;
  HWND page;
};

void pumpFor(std::chrono::milliseconds span) {
  const auto until = Clock::now() + span;
  MSG msg;
  while (Clock::now() < until) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  }
}

// Work of `span` on this thread that gives turns when a hook is installed.
void work(std::chrono::milliseconds span, const std::function<void()>& during = {}) {
  WorkTurns turns;
  const auto start = Clock::now();
  const std::uint64_t total = static_cast<std::uint64_t>(span.count());
  for (;;) {
    const auto done = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (done >= span) break;
    Sleep(2);  // stands in for a piece of the work; it takes no messages
    turns.reportAndServeWindow(static_cast<std::uint64_t>(done.count()), total);
    if (during) during();
  }
}

// Another program asking the window whether it is alive, again and again
// while the work runs: how many answers came, the slowest, and whether the
// system ever took the window for hung.
struct Asker {
  explicit Asker(HWND target) {
    thread = std::thread([this, target] {
      while (!stop) {
        DWORD_PTR result = 0;
        const auto start = Clock::now();
        const LRESULT ok =
            SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result);
        const auto took = Clock::now() - start;
        if (ok)
          ++answered;
        else
          ++unanswered;
        if (took > slowest) slowest = took;
        if (IsHungAppWindow(target)) everHung = true;
        std::this_thread::sleep_for(100ms);
      }
      ended = true;
    });
  }
  // Its last question may come after the work: answered here, as the
  // window's own loop would, without taking anything else from the queue.
  void finish() {
    stop = true;
    while (!ended) {
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
      Sleep(5);
    }
    thread.join();
  }
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};
  int answered = 0;
  int unanswered = 0;
  Clock::duration slowest{};
  bool everHung = false;
  std::thread thread;
};

// The checks of the test after this one can fail: a thread that takes no
// messages for longer than five seconds counts as hung, and another
// program's question goes unanswered.
TEST(BusyWindow, WithoutTurnsTheWindowCountsAsHung) {
  Frame f;
  pumpFor(100ms);
  Asker asker(f.frame);
  work(6000ms);
  asker.finish();
  EXPECT_GT(asker.unanswered, 0);
  EXPECT_TRUE(asker.everHung);
}

TEST(BusyWindow, LongWorkAnswersTheSystemShowsProgressAndHoldsThePagesInput) {
  Frame f;
  SetCursorPos(200, 150);  // over the window
  pumpFor(100ms);
  std::vector<std::string> taskbar;
  BusyWindow busy(f.frame, std::make_unique<RecordingTaskbar>(taskbar));
  const HCURSOR wait = LoadCursorW(nullptr, MAKEINTRESOURCEW(32514));
  bool waitCursorSeen = false;
  bool waitCursorEarly = false;
  {
    WorkProgressInstall install(&busy);
    Asker asker(f.frame);
    working = true;
    const auto start = Clock::now();
    bool posted = false;
    // Longer than the system's five seconds after which a window that takes
    // no messages counts as hung.
    work(6000ms, [&] {
      const auto at = Clock::now() - start;
      if (GetCursor() == wait) {
        waitCursorSeen = true;
        if (at < 400ms) waitCursorEarly = true;
      }
      if (!posted && at > 1s) {
        PostMessageW(f.page, WM_KEYDOWN, 'A', 0);
        PostMessageW(f.page, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
        posted = true;
      }
    });
    working = false;
    asker.finish();
    EXPECT_GE(asker.answered, 20);
    EXPECT_EQ(asker.unanswered, 0);
    EXPECT_LT(asker.slowest, 1s);
    EXPECT_FALSE(asker.everHung);
  }
  EXPECT_TRUE(waitCursorSeen);
  EXPECT_FALSE(waitCursorEarly);
  EXPECT_NE(GetCursor(), wait) << "the busy pointer goes with the work";

  // The progress: shown after half a second, rising, cleared at the end.
  ASSERT_GE(taskbar.size(), 3u);
  EXPECT_EQ(taskbar.front(), "state normal");
  EXPECT_EQ(taskbar.back(), "state none");
  std::uint64_t last = 0;
  for (std::size_t i = 1; i + 1 < taskbar.size(); ++i) {
    unsigned long long done = 0, total = 0;
    ASSERT_EQ(std::sscanf(taskbar[i].c_str(), "value %llu/%llu", &done, &total), 2) << taskbar[i];
    EXPECT_EQ(total, 6000u);
    EXPECT_GE(done, last);
    last = done;
  }
  EXPECT_GE(taskbar.size(), 50u) << "about one value for each turn after half a second";

  EXPECT_TRUE(pageInput.empty()) << pageInput.front();
  pumpFor(200ms);
  EXPECT_EQ(pageInput, (std::vector<std::string>{"key after the work", "click after the work"}));
}

// Short work shows nothing; work nested in other work (a status callback's
// own call) keeps the progress until the outermost work has ended.
TEST(BusyWindow, ProgressShowsAfterHalfASecondAndGoesWithTheOutermostWork) {
  Frame f;
  std::vector<std::string> taskbar;
  BusyWindow busy(f.frame, std::make_unique<RecordingTaskbar>(taskbar));
  WorkProgressInstall install(&busy);
  work(200ms);
  EXPECT_TRUE(taskbar.empty()) << taskbar.front();
  {
    WorkTurns outer;
    work(700ms);
    ASSERT_FALSE(taskbar.empty());
    EXPECT_EQ(taskbar.front(), "state normal");
    EXPECT_EQ(taskbar.back().rfind("value ", 0), 0u) << taskbar.back();
  }
  EXPECT_EQ(taskbar.back(), "state none");
}

}  // namespace
}  // namespace zq::win32
