#include "window/win32/win32_window.h"

#include <windows.h>

#include <ole2.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <utility>

#include "core/work_progress.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/wide.h"
#include "window/win32/alert_text.h"
#include "window/win32/browser_control.h"
#include "window/win32/browser_emulation.h"
#include "window/win32/busy_window.h"
#include "window/win32/caller_document.h"
#include "window/win32/download_file.h"
#include "window/win32/external_dispatch.h"
#include "window/win32/fatal_message.h"
#include "window/win32/folder_dialog.h"
#include "window/win32/frame_rule.h"
#include "window/win32/modeless_count.h"
#include "window/win32/navigation_events.h"
#include "window/win32/window_placement.h"

namespace zq::win32 {
namespace {

constexpr const wchar_t* kWindowClass = L"ZendrikQuarvWindow";
// Wakes the window's thread to run the queued tasks.
constexpr UINT kRunTasksMessage = WM_APP + 1;
// Carries out a close that was asked for while a page call, an evaluation, a
// task or a dialog ran, once the outermost of these has returned.
constexpr UINT kDeferredCloseMessage = WM_APP + 2;
// A title bar with the window menu, minimise and close; no sizing border and
// no maximise.
constexpr DWORD kFixedStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kSizableStyle = WS_OVERLAPPEDWINDOW;

// OLE for this thread, for the window's lifetime.
class OleScope {
 public:
  OleScope() : result_(OleInitialize(nullptr)) {}
  ~OleScope() {
    if (SUCCEEDED(result_)) OleUninitialize();
  }
  OleScope(const OleScope&) = delete;
  OleScope& operator=(const OleScope&) = delete;
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

class Win32Window final : public Window {
 public:
  explicit Win32Window(const WindowSettings& settings)
      : Window(settings.url, settings.extraOrigins, DocumentPolicy::Frames::startOriginOnly) {}
  ~Win32Window() override { close(); }

  bool open(const WindowSettings& settings, const MakeBrowserControl& makeControl,
            std::string& error);

  void setTitle(const std::string& title) override {
    if (hwnd_) SetWindowTextW(hwnd_, widen(title).c_str());
  }

  // Scripts go only to a document of the start URL's origin: nothing of the
  // record reaches a document of another origin, for example when a queued
  // task runs after the page navigated away (scriptRoute).
  bool eval(std::string_view script) override {
    if (!browser_ || !hwnd_) return false;
    switch (scriptRoute(script, documentMayUseBridge())) {
      case ScriptRoute::page: {
        Busy busy(*this);
        return browser_->eval(script);
      }
      case ScriptRoute::ownMessage:
        return alertWithoutDocument(script);
      case ScriptRoute::nowhere:
        return false;
    }
    return false;
  }

  void run() override;
  void close() override;

  std::optional<std::string> chooseFolder(const std::string& title) override {
    Busy busy(*this);
    return win32::showFolderDialog(title);
  }

 protected:
  void onTaskQueued() override {
    if (HWND target = postTarget_.load()) PostMessageW(target, kRunTasksMessage, 0, 0);
  }

 private:
  // Marks the thread as inside a page call, an evaluation, a task or a
  // dialog. A nested message loop (an alert, a dialog) may then deliver the
  // wake-up message or the user's close; the tasks and the close wait until
  // the outermost of these has returned, so a task never runs in the middle
  // of a call and the engine is never destroyed while its code is on the
  // stack.
  class Busy {
   public:
    explicit Busy(Win32Window& w) : w_(w) { w_.enterBusy(); }
    ~Busy() { w_.leaveBusy(); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    Win32Window& w_;
  };

  void enterBusy() { ++busy_; }
  void leaveBusy() {
    if (busy_ == 0 || --busy_ > 0) return;
    if (closeDeferred_) {
      // Posted, not done here: the engine's own code that made the call is
      // still on the stack until the message loop runs again.
      if (hwnd_) PostMessageW(hwnd_, kDeferredCloseMessage, 0, 0);
    }
    if (tasksDeferred_) {
      tasksDeferred_ = false;
      onTaskQueued();
    }
  }

  // The steps of open(), one concern each.
  bool prepareEngine(std::string& error);
  bool connectBridge(const InvokeHandler& handler, std::string& error);
  bool createFrame(const WindowSettings& settings, std::string& error);
  SiteEvents siteEvents();
  DownloadHooks downloadHooks(const TrustedDocument& trusted);
  BrowserEvents documentEvents(const WindowSettings& settings);
  bool showStartPage(const std::string& url, std::string& error);

  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void receive(const std::string& text, const std::optional<std::string>& callerUrl);
  bool documentMayUseBridge() const;
  bool alertWithoutDocument(std::string_view script);
  void releaseBrowser();

  OleScope ole_;
  // What window.external reaches; cleared when the control is released, since
  // the page's engine may keep the object a little longer than the window.
  std::shared_ptr<Win32Window*> receiver_ = std::make_shared<Win32Window*>(this);
  HWND hwnd_ = nullptr;
  std::atomic<HWND> postTarget_{nullptr};
  ComPtr<IDispatch> external_;
  std::unique_ptr<BrowserControl> browser_;
  std::unique_ptr<BusyWindow> longWork_;  // the services' turns during a page call
  int busy_ = 0;
  ModelessCount modeless_;
  bool tasksDeferred_ = false;
  bool closeDeferred_ = false;
};

bool registerWindowClass(HINSTANCE instance, LRESULT(CALLBACK* proc)(HWND, UINT, WPARAM, LPARAM)) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  if (RegisterClassExW(&wc) != 0) return true;
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The primary monitor without the taskbar, in the coordinates that this
// process sees (scaled by the system when the process is not DPI-aware).
ScreenRect primaryWorkArea() {
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (monitor && GetMonitorInfoW(monitor, &info)) {
    work = info.rcWork;
  } else {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  }
  return {work.left, work.top, work.right, work.bottom};
}

// The window comes together in the order that each part needs: the engine's
// process-wide settings before any control exists, the bridge's object
// before the control that hands it to the page, the frame that holds the
// control, then the control with its site's events and the document policy
// on its navigations, and last the start page.
bool Win32Window::open(const WindowSettings& settings, const MakeBrowserControl& makeControl,
                       std::string& error) {
  if (!prepareEngine(error) || !connectBridge(settings.handler, error) ||
      !createFrame(settings, error)) {
    return false;
  }
  browser_ = makeControl(hwnd_, external_.get(), siteEvents(), documentEvents(settings), error);
  if (!browser_) return false;
  return showStartPage(settings.url, error);
}

bool Win32Window::prepareEngine(std::string& error) {
  if (FAILED(ole_.result())) {
    error = systemError(static_cast<unsigned long>(ole_.result()), "OLE").text();
    return false;
  }
  if (Error e = writeBrowserEmulation(executableFileName())) {
    error = e.text();
    return false;
  }
  // Before the engine reads them for the first time.
  if (int refused = lockEngineFeatures()) {
    std::fprintf(stderr, "the engine refused %d of its feature controls for this process\n",
                 refused);
  }
  return true;
}

// window.external: its calls reach this window while it lives, and nothing
// once the control is released.
bool Win32Window::connectBridge(const InvokeHandler& handler, std::string& error) {
  setInvokeHandler(handler);
  external_ = ComPtr<IDispatch>(newExternalDispatch(
      [receiver = receiver_](const std::string& text, const std::optional<std::string>& caller) {
        if (Win32Window* self = *receiver) self->receive(text, caller);
      },
      callerDocumentUrl));
  if (!external_) {
    error = "out of memory";
    return false;
  }
  return true;
}

bool Win32Window::createFrame(const WindowSettings& settings, std::string& error) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!registerWindowClass(instance, &Win32Window::windowProc)) {
    error = lastError("window class").text();
    return false;
  }
  DWORD style = settings.resizable ? kSizableStyle : kFixedStyle;
  RECT outer{0, 0, settings.width, settings.height};
  AdjustWindowRectEx(&outer, style, FALSE, 0);
  int width = outer.right - outer.left;
  int height = outer.bottom - outer.top;
  ScreenPoint at = placeInWorkArea(primaryWorkArea(), width, height);
  SetLastError(0);
  HWND hwnd = CreateWindowExW(0, kWindowClass, widen(settings.title).c_str(), style, at.x, at.y,
                              width, height, nullptr, nullptr, instance, this);
  if (!hwnd) {
    DWORD code = GetLastError();
    error = code ? systemError(code, "window").text() : "window: the system refused to create it";
    return false;
  }
  // WM_NCCREATE stored the window in hwnd_.
  longWork_ = std::make_unique<BusyWindow>(hwnd_, systemTaskbarProgress(hwnd_));
  return true;
}

// What the control's site asks the window: whether it is busy in the page's
// own dialogs, where the keyboard focus is, which documents the engine may
// trust, and the whole road of a download.
SiteEvents Win32Window::siteEvents() {
  SiteEvents events;
  // The page's own dialogs (alert, confirm) count as busy: their message loop
  // must not start a task in the middle of a page statement.
  events.modeless = [receiver = receiver_](bool enabled) {
    Win32Window* self = *receiver;
    if (!self) return;
    if (!enabled) {
      self->modeless_.disable();
      self->enterBusy();
    } else if (self->modeless_.enable()) {
      self->leaveBusy();
    }
  };
  events.focusInEditable = [receiver = receiver_] {
    Win32Window* self = *receiver;
    return self && self->browser_ && self->browser_->focusInEditable();
  };
  // The documents that the top level may show are the ones the engine may
  // trust; once the control is released, none is.
  events.trustedDocument = [receiver = receiver_](const std::wstring& url) {
    Win32Window* self = *receiver;
    return self && self->policy().documentMayStay(narrow(url), true);
  };
  events.downloads = downloadHooks(events.trustedDocument);
  return events;
}

DownloadHooks Win32Window::downloadHooks(const TrustedDocument& trusted) {
  DownloadHooks downloads;
  downloads.startedByStartOrigin = [receiver = receiver_] {
    Win32Window* self = *receiver;
    return self && self->browser_ && self->documentMayUseBridge();
  };
  downloads.chooseTarget = [receiver = receiver_](const std::wstring& name) {
    Win32Window* self = *receiver;
    if (!self || !self->hwnd_) return std::optional<std::wstring>();
    Busy busy(*self);
    return askSaveTarget(self->hwnd_, name);
  };
  downloads.sourceAllowed = trusted;
  downloads.save = [rules = SaveRules{trusted, userMayWriteUnelevated}](
                       const std::wstring& url, const std::wstring& target) {
    Error e = saveUrlToFile(url, target, rules);
    if (e) std::fprintf(stderr, "download: %s\n", e.text().c_str());
    return !e;
  };
  return downloads;
}

// The control's navigation events, each decided by the window's document
// policy.
BrowserEvents Win32Window::documentEvents(const WindowSettings& settings) {
  BrowserEvents browserEvents;
  DocumentPolicyHooks hooks;
  hooks.policy = [receiver = receiver_]() -> DocumentPolicy* {
    Win32Window* self = *receiver;
    return self ? &self->policy() : nullptr;
  };
  hooks.topDocument = [receiver = receiver_]() -> std::optional<std::string> {
    Win32Window* self = *receiver;
    if (!self || !self->browser_) return std::nullopt;
    return self->browser_->documentUrl();
  };
  // Navigations and new windows take the same road to the user's browser:
  // the host's own hand-off, once the event that asked for it has returned.
  hooks.handOff = [receiver = receiver_, open = settings.openInBrowser](const std::string& url) {
    if (*receiver && open) (*receiver)->dispatch([open, url](Window&) { open(url); });
  };
  hooks.startUrl = startUrl();
  applyDocumentPolicy(browserEvents, std::move(hooks));
  return browserEvents;
}

bool Win32Window::showStartPage(const std::string& url, std::string& error) {
  // The show state that the process was started with (a shortcut may ask for
  // minimised), then the keyboard focus.
  ShowWindow(hwnd_, SW_SHOWDEFAULT);
  UpdateWindow(hwnd_);
  SetFocus(hwnd_);

  if (Error e = browser_->navigate(url)) {
    error = e.text();
    return false;
  }
  postTarget_.store(hwnd_);
  return true;
}

// The control's current document is the committed one: the document object
// and its URL change only when a navigation replaces the document, never
// while one is pending, answered without a document, or stopped.
bool Win32Window::documentMayUseBridge() const {
  std::optional<std::string> url = browser_->documentUrl();
  return url && policy().isStartDocument(*url);
}

// Before the first document exists a script cannot run, but the host's alert
// of an aborted start must still be seen: its message is shown in a message
// box instead.
bool Win32Window::alertWithoutDocument(std::string_view script) {
  std::optional<std::string> text = alertText(script);
  if (!text) return false;
  Busy busy(*this);
  showFatalMessage(*text);
  return true;
}

void Win32Window::receive(const std::string& text, const std::optional<std::string>& callerUrl) {
  // The engine names the calling document where it can; the window's origin
  // rule then lets only the start URL's documents through, and a frame only
  // inside the host's own page.
  if (!browser_ || !hwnd_) return;
  CallContext call;
  call.topDocumentUrl = browser_->documentUrl();
  call.callerUrl = callerUrl;
  if (!callerUrl) call.frameUrls = browser_->frameUrls();
  const std::optional<std::string> caller = callingDocumentUrl(policy(), call);
  if (!caller) return;
  Busy busy(*this);
  WorkProgressInstall turns(longWork_.get());
  deliverInvoke(text, *caller);
}

void Win32Window::run() {
  if (hasQueuedTasks()) onTaskQueued();
  // The loop ends when the window is gone; it posts no quit message, which
  // would linger in the thread's queue and end the next loop at once.
  MSG msg;
  while (hwnd_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (browser_ && browser_->translateAccelerator(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    for (int stale = modeless_.releaseStale(); stale > 0; --stale) leaveBusy();
  }
}

void Win32Window::releaseBrowser() {
  postTarget_.store(nullptr);
  *receiver_ = nullptr;
  if (browser_) {
    browser_->close();
    browser_.reset();
  }
  external_.reset();
}

void Win32Window::close() {
  if (busy_ > 0 && hwnd_) {
    closeDeferred_ = true;
    return;
  }
  closeDeferred_ = false;
  if (hwnd_) DestroyWindow(hwnd_);
  // From inside a page call the engine is released later, by the next close
  // or the destructor, once its own code is off the stack.
  if (busy_ == 0) releaseBrowser();
}

LRESULT CALLBACK Win32Window::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->handle(message, wParam, lParam);
}

LRESULT Win32Window::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = hwnd_;
  switch (message) {
    case kRunTasksMessage:
      if (closeDeferred_) return 0;  // the window is about to close
      if (busy_ > 0) {
        tasksDeferred_ = true;
      } else {
        Busy busy(*this);
        runQueuedTasks();
      }
      return 0;
    case kDeferredCloseMessage:
      close();
      return 0;
    case WM_CLOSE:
      if (busy_ > 0) {
        closeDeferred_ = true;
        return 0;
      }
      break;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED && browser_) browser_->fitToParent();
      return 0;
    case WM_SETFOCUS:
      if (browser_) browser_->focus();
      return 0;
    case WM_DESTROY:
      // Inside a page call (a dialog's loop may bring the user's close), the
      // engine is still on the stack: it is released by close(), after the
      // message loop has returned.
      postTarget_.store(nullptr);
      if (busy_ == 0) releaseBrowser();
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

std::unique_ptr<Window> createWindow(const WindowSettings& settings, std::string& error) {
  return createWindow(settings, BrowserControl::create, error);
}

std::unique_ptr<Window> createWindow(const WindowSettings& settings,
                                     const MakeBrowserControl& makeControl, std::string& error) {
  auto window = std::make_unique<Win32Window>(settings);
  if (!window->open(settings, makeControl, error)) return nullptr;
  return window;
}

}  // namespace zq::win32
