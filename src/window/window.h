#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/document_policy.h"

namespace zq {

class Window;

// Called with each text that the page sends through window.external.invoke,
// on the window's thread, inside the page's call. The text is UTF-8 and holds
// no NUL.
using InvokeHandler = std::function<void(Window&, std::string_view text)>;

// Work queued onto the window's thread.
using Task = std::function<void(Window&)>;

// Every script that the host evaluates runs wrapped in these, as the body of
// a function called at once in the page's global scope: its `var`
// declarations stay local, and a script that ends inside a line comment
// fails as a whole.
inline constexpr std::string_view kEvalPrefix = "(function(){";
inline constexpr std::string_view kEvalSuffix = ";})();";

struct WindowSettings {
  std::string title;
  std::string url;
  int width = 800;
  int height = 600;
  bool resizable = false;
  bool debug = false;
  InvokeHandler handler;
  // Origins besides the start URL's whose documents the top level may show
  // (they never reach the bridge), and where a top-level navigation to
  // another origin's web address goes instead: the user's browser.
  std::vector<std::string> extraOrigins;
  std::function<void(const std::string& url)> openInBrowser;
};

// The web-view window: one top-level window whose client area is the page.
// Everything runs on the thread that created it; only `dispatch` may be called
// from elsewhere.
class Window {
 public:
  virtual ~Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  virtual void setTitle(const std::string& title) = 0;

  // Runs `script` in the page at once, wrapped in kEvalPrefix and
  // kEvalSuffix. True on success; a failure never reaches the page.
  virtual bool eval(std::string_view script) = 0;

  // Processes the window's messages until the window is closed.
  virtual void run() = 0;

  // Destroys the window if it still exists and releases the engine.
  // Safe to call more than once.
  virtual void close() = 0;

  // Shows a folder chooser titled `title` and waits for it. The chosen
  // folder's full path, or nothing for cancel and every failure.
  virtual std::optional<std::string> chooseFolder(const std::string& title) = 0;

  // Queues `task`; it runs once, later, on the window's thread, in queue
  // order, never inside the call that queued it.
  void dispatch(Task task);

  InvokeHandler invokeHandler() const;
  void setInvokeHandler(InvokeHandler handler);

 protected:
  // Only documents of `startUrl`'s origin reach the invoke handlers; the
  // top level may also show those of `extraOrigins` (see DocumentPolicy).
  explicit Window(std::string startUrl, std::vector<std::string> extraOrigins = {},
                  DocumentPolicy::Frames frames = DocumentPolicy::Frames::anyOrigin)
      : startUrl_(startUrl), policy_(std::move(startUrl), std::move(extraOrigins), frames) {}

  // Hands `text`, sent by the document at `callerUrl`, to the current handler
  // when the policy counts that document as the start origin's (scheme, host
  // and port; for a file: URL the same file), and drops it otherwise: the
  // place where every backend's calls meet the origin rule. A backend passes the
  // address of the document that made the call, as its engine knows it, or
  // an empty text when it cannot tell (dropped). The lock is not held during
  // the call, so a nested invoke or a handler replacement from inside it
  // cannot block.
  void deliverInvoke(std::string_view text, std::string_view callerUrl);

  const std::string& startUrl() const { return startUrl_; }

  // What documents may do in this window; asked on the window's thread.
  DocumentPolicy& policy() { return policy_; }
  const DocumentPolicy& policy() const { return policy_; }

  // Runs the tasks queued so far (not those that they queue in turn); false
  // when there were none.
  bool runQueuedTasks();
  bool hasQueuedTasks() const;

  // Lets the backend wake its message loop after a task was queued.
  virtual void onTaskQueued() {}

 private:
  const std::string startUrl_;
  DocumentPolicy policy_;
  mutable std::mutex lock_;  // guards handler_ and tasks_
  // Shared, so that a delivery holds the handler it started with (a
  // replacement from inside the call leaves it alive) without copying it.
  std::shared_ptr<const InvokeHandler> handler_;
  std::deque<Task> tasks_;
};

// Creates a window, or nothing when the window cannot be created (an orderly
// stop follows); `error` then says why.
using WindowFactory =
    std::function<std::unique_ptr<Window>(const WindowSettings&, std::string& error)>;

}  // namespace zq
