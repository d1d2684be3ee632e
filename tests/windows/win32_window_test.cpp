// The window on the system browser control, created for real. The test
// runner's control never loads a page (it has no HTML engine), so these tests
// cover what does not need one: the window's shape, the registry value, the
// task queue and evaluation without a document, and the engine's modeless
// brackets played on a site of the window's own events.

#include "window/win32/win32_window.h"

#include <windows.h>

#include <objbase.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/wide.h"
#include "window/win32/browser_emulation.h"
#include "window/win32/control_site.h"

namespace zq::win32 {
namespace {

WindowSettings testSettings() {
  WindowSettings settings;
  settings.url = "https://apps.zendrikquarv.example/zendrikquarv/index.html";
  settings.handler = [](Window&, std::string_view) {};
  return settings;
}

std::unique_ptr<Window> makeWindow() {
  std::string error;
  std::unique_ptr<Window> w = createWindow(testSettings(), error);
  EXPECT_TRUE(w) << error;
  return w;
}

HWND findWindow() { return FindWindowW(L"ZendrikQuarvWindow", nullptr); }

TEST(Win32Window, WritesTheBrowserEmulationValueUnderTheExecutablesName) {
  std::string name = executableFileName();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(name.find('\\'), std::string::npos);
  std::wstring key = widen(kBrowserEmulationKey);
  RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), widen(name).c_str());

  auto w = makeWindow();
  ASSERT_TRUE(w);
  DWORD data = 0;
  DWORD size = sizeof data;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), widen(name).c_str(), RRF_RT_REG_DWORD,
                         nullptr, &data, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(data, 11000u);
}

TEST(Win32Window, IsAFixedSizeWindowCentredInTheWorkAreaWithTheClientAreaAsked) {
  auto w = makeWindow();
  ASSERT_TRUE(w);
  HWND hwnd = findWindow();
  ASSERT_NE(hwnd, nullptr);

  wchar_t title[64] = L"x";
  GetWindowTextW(hwnd, title, 64);
  EXPECT_STREQ(title, L"");  // the settings' title, empty
  w->setTitle("Zendrik Quarv \xc3\xa9");
  GetWindowTextW(hwnd, title, 64);
  EXPECT_STREQ(title, L"Zendrik Quarv \u00e9");

  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right - client.left, 800);
  EXPECT_EQ(client.bottom - client.top, 600);

  LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_TRUE(IsWindowVisible(hwnd));

  RECT outer{};
  GetWindowRect(hwnd, &outer);
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_NEAR(outer.left, work.left + (work.right - work.left - (outer.right - outer.left)) / 2, 1);
  EXPECT_NEAR(outer.top, work.top + (work.bottom - work.top - (outer.bottom - outer.top)) / 2, 1);

  // The control covers the whole client area.
  HWND control = GetWindow(hwnd, GW_CHILD);
  ASSERT_NE(control, nullptr);
  RECT covered{};
  GetWindowRect(control, &covered);
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&covered), 2);
  EXPECT_EQ(covered.left, 0);
  EXPECT_EQ(covered.top, 0);
  EXPECT_EQ(covered.right, 800);
  EXPECT_EQ(covered.bottom, 600);
}

TEST(Win32Window, ACreationThatCannotSucceedGivesNoWindowAndAReason) {
  // A thread already in the multi-threaded apartment cannot host the control.
  std::thread other([] {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    std::string error;
    std::unique_ptr<Window> w = createWindow(testSettings(), error);
    EXPECT_FALSE(w);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(findWindow(), nullptr);
    CoUninitialize();
  });
  other.join();
}

TEST(Win32Window, EvaluationWithoutADocumentFailsAtOnce) {
  auto w = makeWindow();
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->eval("init()"));
  w->close();
  EXPECT_FALSE(w->eval("init()"));
}

// The visible dialog of the thread `thread`, or nothing.
HWND findDialog(DWORD thread) {
  HWND dialog = nullptr;
  EnumThreadWindows(
      thread,
      [](HWND hwnd, LPARAM found) -> BOOL {
        wchar_t cls[16] = {};
        GetClassNameW(hwnd, cls, 16);
        if (std::wstring(cls) != L"#32770" || !IsWindowVisible(hwnd)) return TRUE;
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&dialog));
  return dialog;
}

// Waits on another thread for the window thread's dialog, runs `whileUp` with
// it, lets the dialog's loop run a while and then dismisses it with `command`.
std::thread dismissDialogWhenShown(DWORD windowThread, std::function<void(HWND)> whileUp,
                                   WPARAM command = IDCANCEL) {
  return std::thread([=] {
    for (int i = 0; i < 300; ++i) {
      Sleep(100);
      if (HWND dialog = findDialog(windowThread)) {
        if (whileUp) whileUp(dialog);
        Sleep(500);  // lets the dialog's loop see what was posted
        PostMessageW(dialog, WM_COMMAND, command, 0);
        return;
      }
    }
  });
}

// The text of the static control of a message box.
std::wstring messageBoxText(HWND box) {
  std::wstring found;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM out) -> BOOL {
        wchar_t cls[16] = {};
        GetClassNameW(child, cls, 16);
        if (_wcsicmp(cls, L"Static") != 0) return TRUE;
        wchar_t text[256] = {};
        GetWindowTextW(child, text, 256);
        if (!text[0]) return TRUE;
        *reinterpret_cast<std::wstring*>(out) = text;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The host's alert of an aborted start comes before any document exists.
TEST(Win32Window, AnAlertWithoutADocumentIsShownInAMessageBox) {
  auto w = makeWindow();
  ASSERT_TRUE(w);
  std::wstring shown;
  std::thread closer = dismissDialogWhenShown(
      GetCurrentThreadId(), [&](HWND box) { shown = messageBoxText(box); }, IDOK);
  EXPECT_TRUE(w->eval("alert(\"Unable to create application support directory, aborting.\")"));
  closer.join();
  EXPECT_EQ(shown, L"Unable to create application support directory, aborting.");
  w->close();
}

TEST(Win32Window, QueuedTasksRunInOrderAndNeverInsideTheQueuingCall) {
  auto w = makeWindow();
  ASSERT_TRUE(w);
  std::vector<std::string> log;
  w->dispatch([&](Window& win) {
    log.push_back("a");
    win.dispatch([&](Window&) { log.push_back("c"); });
    log.push_back("a end");
  });
  w->dispatch([&](Window& win) {
    log.push_back("b");
    win.dispatch([&](Window& inner) {
      log.push_back("d");
      inner.close();
    });
  });
  EXPECT_TRUE(log.empty());  // nothing runs before the message loop
  w->run();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "a end", "b", "c", "d"}));
  EXPECT_EQ(findWindow(), nullptr);
}

// A dialog's own message loop also takes the window's wake-up message; the
// queued task must still wait until the call that showed the dialog is over.
TEST(Win32Window, ATaskWaitsWhileADialogRunsItsOwnLoop) {
  auto w = makeWindow();
  ASSERT_TRUE(w);
  std::vector<std::string> log;
  std::thread canceller = dismissDialogWhenShown(GetCurrentThreadId(), nullptr);
  w->dispatch([&](Window& win) {
    win.dispatch([&](Window&) { log.push_back("queued during the dialog"); });
    std::optional<std::string> chosen = win.chooseFolder("Choose a folder");
    log.push_back(chosen ? "chosen" : "cancelled");
    win.dispatch([](Window& inner) { inner.close(); });
  });
  w->run();
  canceller.join();
  EXPECT_EQ(log, (std::vector<std::string>{"cancelled", "queued during the dialog"}));
}

// The folder chooser leaves the main window enabled: the user's close must
// not destroy the engine while the call that showed the dialog runs.
TEST(Win32Window, TheUsersCloseDuringADialogWaitsForTheCallToReturn) {
  auto w = makeWindow();
  ASSERT_TRUE(w);
  HWND main = findWindow();
  bool aliveWhileDialogUp = false;
  std::thread canceller = dismissDialogWhenShown(GetCurrentThreadId(), [&](HWND) {
    PostMessageW(main, WM_CLOSE, 0, 0);
    Sleep(500);
    aliveWhileDialogUp = IsWindow(main) && IsWindowVisible(main);
  });
  bool aliveAfterDialog = false;
  w->dispatch([&](Window& win) {
    win.chooseFolder("Choose a folder");
    aliveAfterDialog = IsWindow(main) != FALSE;
  });
  w->run();  // ends because the deferred close was carried out
  canceller.join();
  EXPECT_TRUE(aliveWhileDialogUp);
  EXPECT_TRUE(aliveAfterDialog);
  EXPECT_FALSE(IsWindow(main));
}

TEST(Win32Window, CloseFromInsideATaskTakesEffectWhenTheTaskReturns) {
  auto w = makeWindow();
  ASSERT_TRUE(w);
  std::vector<std::string> log;
  w->dispatch([&](Window& win) {
    win.close();
    log.push_back(findWindow() ? "still there" : "gone");
    win.dispatch([&](Window&) { log.push_back("a later task"); });
  });
  w->run();
  EXPECT_EQ(findWindow(), nullptr);
  // The close was carried out before the later task's turn came.
  EXPECT_EQ(log, (std::vector<std::string>{"still there"}));
}

// zq_sleeper.exe beside this test's executable.
std::string sleeperPath() {
  wchar_t own[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::wstring path(own);
  path.resize(path.find_last_of(L'\\') + 1);
  return narrow(path + L"zq_sleeper.exe");
}

// Opening the data folder waits for the file manager inside a page call; the
// window must keep answering, and queued tasks must still wait for the call.
TEST(Win32Window, WaitingForAProgramKeepsTheWindowAnswering) {
  auto w = makeWindow();
  ASSERT_TRUE(w);
  HWND main = findWindow();
  std::vector<std::string> log;
  bool answered = false;
  std::thread other([&] {
    Sleep(300);
    DWORD_PTR result = 0;
    answered = SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 700, &result) != 0;
    InvalidateRect(main, nullptr, TRUE);
  });
  w->dispatch([&](Window& win) {
    win.dispatch([&](Window&) { log.push_back("queued during the wait"); });
    Error e = platform::startProgram(sleeperPath(), {"1500"}, true);
    log.push_back(e ? "failed: " + e.text() : "ended");
    RECT dirty{};
    log.push_back(GetUpdateRect(main, &dirty, FALSE) ? "not painted" : "painted");
    win.dispatch([](Window& inner) { inner.close(); });
  });
  w->run();
  other.join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(log, (std::vector<std::string>{"ended", "painted", "queued during the wait"}));
}

TEST(Win32Window, ATaskQueuedFromAnotherThreadWakesTheLoop) {
  auto w = makeWindow();
  ASSERT_TRUE(w);
  DWORD ranOn = 0;
  std::thread other([&] {
    w->dispatch([&](Window& win) {
      ranOn = GetCurrentThreadId();
      win.close();
    });
  });
  w->run();
  other.join();
  EXPECT_EQ(ranOn, GetCurrentThreadId());
}

// A new window that the page asked for takes the window's own road to the
// user's browser, the one that navigations take (the host's hand-off, run
// once the event has returned), and only by the user's hand from a document
// of the start origin; user information never goes along.
TEST(Win32Window, NewWindowsTakeTheHostsHandOff) {
  BrowserEvents events;
  MakeBrowserControl maker = [&events](void* parent, IDispatch* external, SiteEvents siteEvents,
                                       BrowserEvents browserEvents, std::string& error) {
    events = browserEvents;
    return BrowserControl::create(parent, external, std::move(siteEvents), std::move(browserEvents),
                                  error);
  };
  WindowSettings settings = testSettings();
  std::vector<std::string> opened;
  settings.openInBrowser = [&opened](const std::string& url) { opened.push_back(url); };
  std::string error;
  std::unique_ptr<Window> w = createWindow(settings, maker, error);
  ASSERT_TRUE(w) << error;
  ASSERT_TRUE(events.newWindowCancelled);
  events.newWindowCancelled("https://user:pw@elsewhere.example/a b", settings.url, true);
  events.newWindowCancelled("https://elsewhere.example/by-script", settings.url, false);
  events.newWindowCancelled("https://elsewhere.example/ad", "https://ads.example/", true);
  EXPECT_TRUE(opened.empty()) << "handed on inside the engine's event";
  w->dispatch([](Window& window) { window.close(); });
  w->run();
  EXPECT_EQ(opened, std::vector<std::string>{"https://elsewhere.example/a b"});
}

// The documents that the control's site trusts (its security manager's URL
// actions, a download's source and every address it is redirected to) are
// the ones that the window's document policy lets the top level show; once
// the window has let its control go, none is.
TEST(Win32Window, TheSitesTrustInADocumentIsTheWindowsDocumentPolicy) {
  SiteEvents site;
  MakeBrowserControl maker = [&site](void* parent, IDispatch* external, SiteEvents siteEvents,
                                     BrowserEvents browserEvents, std::string& error) {
    site = siteEvents;
    return BrowserControl::create(parent, external, std::move(siteEvents), std::move(browserEvents),
                                  error);
  };
  WindowSettings settings = testSettings();
  settings.extraOrigins = {"https://login.zendrikquarv.example"};
  std::string error;
  std::unique_ptr<Window> w = createWindow(settings, maker, error);
  ASSERT_TRUE(w) << error;
  ASSERT_TRUE(site.trustedDocument);
  ASSERT_TRUE(site.downloads.sourceAllowed);
  const struct {
    const wchar_t* url;
    bool trusted;
  } cases[] = {
      {L"https://apps.zendrikquarv.example/zendrikquarv/other.html", true},
      {L"https://login.zendrikquarv.example/form", true},
      {L"about:blank", true},
      {L"https://apps.zendrikquarv.example:8443/", false},
      {L"http://apps.zendrikquarv.example/zendrikquarv/index.html", false},
      {L"https://login.zendrikquarv.example.attacker.example/", false},
      {L"https://elsewhere.example/file.zip", false},
      {L"file:///C:/Windows/win.ini", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(site.trustedDocument(c.url), c.trusted) << narrow(c.url);
    EXPECT_EQ(site.downloads.sourceAllowed(c.url), c.trusted) << narrow(c.url);
  }
  w->dispatch([](Window& window) { window.close(); });
  w->run();
  EXPECT_FALSE(site.trustedDocument(L"https://apps.zendrikquarv.example/zendrikquarv/index.html"))
      << "trusted after the window let its control go";
}

// A site made with the events that the window gives its control's site, on
// which a test plays the engine's EnableModeless calls: the engine calls them
// on its frame around its own modal dialogs.
class EngineSite {
 public:
  ~EngineSite() { detach(); }

  MakeBrowserControl maker() {
    return [this](void* parent, IDispatch* external, SiteEvents siteEvents,
                  BrowserEvents browserEvents, std::string& error) {
      site_ = ComPtr<IOleClientSite>(newControlSite(parent, external, siteEvents));
      if (site_) site_->QueryInterface(IID_IOleInPlaceFrame, frame_.putVoid());
      return BrowserControl::create(parent, external, std::move(siteEvents),
                                    std::move(browserEvents), error);
    };
  }
  IOleInPlaceFrame* frame() const { return frame_.get(); }
  // Ends the counts still open, as the control's release does.
  void detach() {
    frame_.reset();
    if (site_) detachControlSite(site_.get());
    site_.reset();
  }

 private:
  ComPtr<IOleClientSite> site_;
  ComPtr<IOleInPlaceFrame> frame_;
};

std::unique_ptr<Window> makeWindowOn(EngineSite& site) {
  std::string error;
  std::unique_ptr<Window> w = createWindow(testSettings(), site.maker(), error);
  EXPECT_TRUE(w) << error;
  EXPECT_TRUE(site.frame());
  return w;
}

// Ends the window thread's loop with a quit message when the loop is still
// running after `seconds`: a close that is held back for good fails the test
// instead of hanging it.
class LoopDeadline {
 public:
  explicit LoopDeadline(DWORD seconds)
      : thread_(GetCurrentThreadId()), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    watcher_ = std::thread([this, seconds] {
      if (WaitForSingleObject(done_, seconds * 1000) == WAIT_TIMEOUT) {
        passed_ = true;
        PostThreadMessageW(thread_, WM_QUIT, 0, 0);
      }
    });
  }
  ~LoopDeadline() {
    stop();
    CloseHandle(done_);
  }
  LoopDeadline(const LoopDeadline&) = delete;
  LoopDeadline& operator=(const LoopDeadline&) = delete;
  // Whether the loop had to be ended; the deadline no longer runs.
  bool passed() {
    stop();
    return passed_;
  }

 private:
  void stop() {
    SetEvent(done_);
    if (watcher_.joinable()) watcher_.join();
  }

  DWORD thread_;
  HANDLE done_;
  std::thread watcher_;
  bool passed_ = false;
};

// Runs the thread's messages for `ms`, as a modal dialog's loop does.
void runMessagesFor(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
}

// The engine's disabling whose enabling never comes (its dialog went with the
// document) holds the user's close back only until the window's own loop
// takes its next message: no dialog can be open there.
TEST(Win32Window, ADisablingNeverEndedHoldsTheCloseOnlyUntilTheLoopTakesOver) {
  EngineSite site;
  auto w = makeWindowOn(site);
  ASSERT_TRUE(w && site.frame());
  HWND main = findWindow();
  bool aliveInTask = false;
  w->dispatch([&](Window&) {
    EXPECT_EQ(site.frame()->EnableModeless(FALSE), S_OK);
    PostMessageW(main, WM_CLOSE, 0, 0);
    runMessagesFor(300);
    aliveInTask = IsWindow(main) != FALSE;
  });
  LoopDeadline deadline(20);
  w->run();
  EXPECT_FALSE(deadline.passed()) << "the close was still held back after 20 s";
  EXPECT_TRUE(aliveInTask);
  EXPECT_FALSE(IsWindow(main));
  site.detach();
  w->close();
}

// The engine's own messages (a timer of the page's script) are no task and
// no page call: while the engine has a dialog up from one of them, only its
// disabling holds the user's close back, and its enabling lets it go.
TEST(Win32Window, TheUsersCloseWaitsForTheEnginesDialogToEnd) {
  EngineSite site;
  auto w = makeWindowOn(site);
  ASSERT_TRUE(w && site.frame());
  HWND main = findWindow();
  static std::function<void()> engineTimer;
  bool aliveWhileDisabled = false;
  bool aliveRightAfterEnabled = false;
  bool goneOnceEnabled = false;
  engineTimer = [&] {
    EXPECT_EQ(site.frame()->EnableModeless(FALSE), S_OK);
    PostMessageW(main, WM_CLOSE, 0, 0);
    runMessagesFor(300);  // the dialog's loop takes the close
    aliveWhileDisabled = IsWindow(main) != FALSE;
    EXPECT_EQ(site.frame()->EnableModeless(TRUE), S_OK);
    aliveRightAfterEnabled = IsWindow(main) != FALSE;  // never inside the engine's call
    runMessagesFor(300);
    goneOnceEnabled = IsWindow(main) == FALSE;
  };
  SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    engineTimer();
  });
  LoopDeadline deadline(20);
  w->run();
  EXPECT_FALSE(deadline.passed()) << "the window was still open after 20 s";
  engineTimer = nullptr;
  EXPECT_TRUE(aliveWhileDisabled);
  EXPECT_TRUE(aliveRightAfterEnabled);
  EXPECT_TRUE(goneOnceEnabled);
  site.detach();
  w->close();
}

TEST(Win32Window, ClosingByTheUserEndsTheRunAndCloseMayFollow) {
  auto w = makeWindow();
  ASSERT_TRUE(w);
  PostMessageW(findWindow(), WM_CLOSE, 0, 0);
  w->run();
  EXPECT_EQ(findWindow(), nullptr);
  w->close();
  w->close();
  w->run();  // returns at once: there is no window left
}

}  // namespace
}  // namespace zq::win32
