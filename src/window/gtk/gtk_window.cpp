#include "window/gtk/gtk_window.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <malloc.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "core/origin.h"
#include "core/utf.h"
#include "window/gtk/host_channel.h"

namespace zq {
namespace {

namespace ch = gtkchannel;

// The extension lives in a folder of its own next to the executable: the
// engine loads every module of that folder into the page's process.
constexpr const char* kExtensionFolder = "zendrik-quarv-web";

std::string executableFolder() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string text(path, static_cast<std::size_t>(n));
  return text.substr(0, text.rfind('/'));
}

// True when the machine has a GPU that GL can render on (a DRM render node).
bool hasRenderNode() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (!found) {
    const gchar* name = g_dir_read_name(dir);
    if (!name) break;
    found = g_str_has_prefix(name, "renderD");
  }
  g_dir_close(dir);
  return found;
}

// Without a GPU, GL runs on the software rasteriser. GTK's own GL set-up
// and the engine's GPU buffer sharing then cost each start about a tenth of
// a second between them and gain the one web view nothing: GTK draws
// without GL and the engine hands its frames over in shared memory. The
// page's own rendering (compositing, WebGL) is left as it is, so the engine
// still loads the rasteriser. A setting that the user made stays.
void drawWithoutGlWhenThereIsNoGpu() {
  if (hasRenderNode()) return;
  g_setenv("GDK_GL", "disable", FALSE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

// The text as the host must see it: up to its first NUL, valid UTF-8, with
// a lone surrogate from the page's UTF-16 string as U+FFFD. Cut in place,
// since a text may be tens of megabytes.
void toHostText(std::string& text) {
  std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  if (!utf::isValid(text)) text = utf::fromSurrogateForm(text);
}

// A document of the page, as the bridge addresses it: the page process's
// connection and the number that the process gave the document.
struct PageDocument {
  std::shared_ptr<ch::Connection> connection;
  std::uint32_t number = 0;
};

class GtkWebWindow final : public Window {
 public:
  explicit GtkWebWindow(GtkTestHooks hooks) : hooks_(std::move(hooks)) {}
  ~GtkWebWindow() override { close(); }

  bool create(const WindowSettings& settings, std::string& error);

  void setTitle(const std::string& title) override {
    if (window_) gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  }
  bool eval(std::string_view script) override;
  void run() override {
    while (window_) g_main_context_iteration(nullptr, TRUE);
  }
  void close() override;
  std::optional<std::string> chooseFolder(const std::string& title) override;

 protected:
  void onTaskQueued() override { schedulePump(); }

 private:
  bool busy() const { return waitDepth_ > 0 || !invokeStack_.empty(); }
  PageDocument target() const;
  bool waitForEval(const std::shared_ptr<ch::Connection>& connection, bool topLevel);
  void handleInvoke(const std::shared_ptr<ch::Connection>& connection, ch::Message message);
  void dispatchInvokes(const std::shared_ptr<ch::Connection>& connection);
  void afterCall();
  void schedulePump();
  void pump();
  void scheduleReload();

  static void onDestroy(GtkWidget*, gpointer self);
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer);
  static void onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer);
  static void onTitle(WebKitWebView* view, GParamSpec*, gpointer self);

  GtkTestHooks hooks_;
  std::string startUrl_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::unique_ptr<ch::HostChannel> channel_;
  std::shared_ptr<ch::Connection> current_;  // the process showing the current document
  std::vector<PageDocument> invokeStack_;    // the callers of open page calls, innermost last
  int waitDepth_ = 0;
  double pageSeconds_ = 0;    // waited for the page within the current outer call
  double engineSeconds_ = 0;  // the engine's own time within it
  bool closing_ = false;
  std::size_t nextFolderAnswer_ = 0;

  std::mutex pumpLock_;  // dispatch() may come from another thread
  unsigned pumpSource_ = 0;
  unsigned reloadSource_ = 0;
};

bool GtkWebWindow::create(const WindowSettings& settings, std::string& error) {
  drawWithoutGlWhenThereIsNoGpu();
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "cannot open the display";
    return false;
  }
  startUrl_ = settings.url;
  ch::HostChannel::Callbacks callbacks;
  callbacks.messages = [this](const std::shared_ptr<ch::Connection>& c) {
    if (!busy()) dispatchInvokes(c);
  };
  callbacks.document = [this](const std::shared_ptr<ch::Connection>& c) { current_ = c; };
  callbacks.closed = [](const std::shared_ptr<ch::Connection>&) { g_main_context_wakeup(nullptr); };
  channel_ = ch::HostChannel::open(std::move(callbacks), error);
  if (!channel_) return false;

  std::string extensions = executableFolder() + "/" + kExtensionFolder;
  if (!g_file_test(extensions.c_str(), G_FILE_TEST_IS_DIR)) {
    error = "the page extension folder is missing: " + extensions;
    return false;
  }
  context_ = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(context_, TRUE);
  webkit_web_context_add_path_to_sandbox(context_, extensions.c_str(), TRUE);
  webkit_web_context_add_path_to_sandbox(context_, channel_->folder().c_str(), FALSE);
  webkit_web_context_set_web_extensions_directory(context_, extensions.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context_, g_variant_new("(ss)", channel_->socketPath().c_str(), channel_->token().c_str()));

  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_));
  WebKitSettings* viewSettings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(viewSettings, settings.debug);
  // Every document that the window shows is a new load that makes itself
  // known to the bridge; a page taken back from the cache would come back
  // without that, and the host could not tell it from the document before.
  webkit_settings_set_enable_page_cache(viewSettings, FALSE);
  if (!settings.debug) g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onTerminated), this);
  if (hooks_.dismissScriptDialogs)
    g_signal_connect(view_, "script-dialog", G_CALLBACK(onScriptDialog), this);
  if (!hooks_.closeOnTitle.empty())
    g_signal_connect(view_, "notify::title", G_CALLBACK(onTitle), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
  gtk_window_set_title(GTK_WINDOW(window_), settings.title.c_str());
  gtk_window_set_resizable(GTK_WINDOW(window_), settings.resizable);
  if (settings.resizable) {
    gtk_window_set_default_size(GTK_WINDOW(window_), settings.width, settings.height);
  } else {
    gtk_widget_set_size_request(GTK_WIDGET(view_), settings.width, settings.height);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  // Centred on the primary monitor (the first one when none is primary).
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (monitor) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    gtk_window_move(GTK_WINDOW(window_), area.x + (area.width - settings.width) / 2,
                    area.y + (area.height - settings.height) / 2);
  } else {
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  }

  if (settings.url.empty()) {
    webkit_web_view_load_html(view_, "", nullptr);
  } else {
    webkit_web_view_load_uri(view_, settings.url.c_str());
  }
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return true;
}

void GtkWebWindow::close() {
  closing_ = true;
  if (window_) gtk_widget_destroy(window_);  // onDestroy clears window_ and view_
  {
    std::lock_guard<std::mutex> guard(pumpLock_);
    if (pumpSource_) g_source_remove(pumpSource_);
    pumpSource_ = 0;
  }
  if (reloadSource_) g_source_remove(reloadSource_);
  reloadSource_ = 0;
  invokeStack_.clear();
  current_.reset();
  channel_.reset();
  if (context_) g_object_unref(context_);
  context_ = nullptr;
}

void GtkWebWindow::onDestroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<GtkWebWindow*>(self);
  w->window_ = nullptr;
  w->view_ = nullptr;
  g_main_context_wakeup(nullptr);
}

gboolean GtkWebWindow::onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                     WebKitHitTestResult*, gpointer) {
  return TRUE;  // the engine's own menu never shows
}

void GtkWebWindow::onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
  // A waiting call ends when the connection drops; the page then starts over
  // with a new handshake rather than leave the window empty.
  static_cast<GtkWebWindow*>(self)->scheduleReload();
}

void GtkWebWindow::scheduleReload() {
  if (closing_ || reloadSource_) return;
  reloadSource_ = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* w = static_cast<GtkWebWindow*>(data);
        w->reloadSource_ = 0;
        if (w->view_ && !w->closing_) webkit_web_view_reload(w->view_);
        return G_SOURCE_REMOVE;
      },
      this);
}

gboolean GtkWebWindow::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  webkit_script_dialog_ref(dialog);
  g_timeout_add(
      100,
      [](gpointer data) -> gboolean {
        auto* d = static_cast<WebKitScriptDialog*>(data);
        webkit_script_dialog_close(d);
        webkit_script_dialog_unref(d);
        return G_SOURCE_REMOVE;
      },
      dialog);
  return TRUE;
}

void GtkWebWindow::onTitle(WebKitWebView* view, GParamSpec*, gpointer self) {
  const gchar* title = webkit_web_view_get_title(view);
  if (!title || static_cast<GtkWebWindow*>(self)->hooks_.closeOnTitle != title) return;
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* w = static_cast<GtkWebWindow*>(data);
        if (w->window_) gtk_widget_destroy(w->window_);
        return G_SOURCE_REMOVE;
      },
      self);
}

// Inside a page call, the scripts go to the document that made the call.
// Between calls, they go to the main frame's current document, and only when
// that document passes the origin rule: nothing of the record reaches a
// document of another origin.
PageDocument GtkWebWindow::target() const {
  if (!invokeStack_.empty()) return invokeStack_.back();
  if (!current_ || !sameOrigin(startUrl_, current_->documentUrl)) return {};
  return {current_, current_->document};
}

bool GtkWebWindow::eval(std::string_view script) {
  if (!window_ || !channel_) return false;
  PageDocument document = target();
  const std::shared_ptr<ch::Connection>& connection = document.connection;
  if (!connection || connection->dead) return false;
  script = utf::beforeNul(script);
  std::string repaired;
  if (!utf::isValid(script)) {
    repaired = utf::fromUtf16(utf::toUtf16(script));
    script = repaired;
  }
  bool topLevel = invokeStack_.empty();
  if (!channel_->send(*connection, ch::Kind::Eval, document.number, "(function(){", script,
                      ";})();"))
    return false;
  auto start = std::chrono::steady_clock::now();
  bool ok = waitForEval(connection, topLevel);
  if (invokeStack_.size() == 1)
    pageSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok;
}

// Waits for the page to finish the script, keeping the main loop running (a
// script may show a dialog that the host's side draws) and serving the
// page's nested calls. An invoke call that the page started before it saw
// this script waits until the host is idle again: the page runs this script
// inside that call meanwhile.
bool GtkWebWindow::waitForEval(const std::shared_ptr<ch::Connection>& connection, bool topLevel) {
  ++waitDepth_;
  bool ok = false;
  for (;;) {
    if (!connection->inbox.empty()) {
      ch::Message message = std::move(connection->inbox.front());
      connection->inbox.pop_front();
      if (message.kind == ch::Kind::EvalDone) {
        ok = (message.flags & ch::kOk) != 0;
        engineSeconds_ += static_cast<double>(ch::decodeEngineTime(message.payload)) / 1e6;
        break;
      }
      if (message.kind != ch::Kind::Invoke) continue;
      if (topLevel && (message.flags & ch::kTopLevel)) {
        connection->deferred.push_back(std::move(message));
      } else {
        handleInvoke(connection, std::move(message));
      }
      continue;
    }
    if (connection->dead || !window_ || !channel_) break;
    g_main_context_iteration(nullptr, TRUE);
  }
  --waitDepth_;
  afterCall();
  return ok;
}

void GtkWebWindow::handleInvoke(const std::shared_ptr<ch::Connection>& connection,
                                ch::Message message) {
  auto start = std::chrono::steady_clock::now();
  bool outer = invokeStack_.empty();
  if (outer) pageSeconds_ = engineSeconds_ = 0;
  std::size_t textLength = 0;
  ch::InvokeTail tail;
  bool wellFormed =
      (message.flags & ch::kAbandoned) == 0 && ch::splitInvoke(message.payload, textLength, tail);
  engineSeconds_ += static_cast<double>(tail.engineMicros) / 1e6;
  // Only the start URL's documents reach the bridge; texts from any other
  // document are dropped before any handler sees them. The URL is the one
  // that the calling document was made with, so a navigation that the
  // document started and that has not replaced it yet changes nothing.
  if (wellFormed && sameOrigin(startUrl_, tail.url)) {
    message.payload.resize(textLength);
    toHostText(message.payload);
    invokeStack_.push_back({connection, tail.document});
    deliverInvoke(message.payload);
    invokeStack_.pop_back();
  }
  ch::HostChannel::recycle(*connection, std::move(message.payload));
  if (channel_ && !connection->dead) channel_->send(*connection, ch::Kind::Return, 0, {});
  if (outer && hooks_.onCallTimed) {
    double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    hooks_.onCallTimed(total - pageSeconds_, pageSeconds_, engineSeconds_);
  }
  afterCall();
}

void GtkWebWindow::dispatchInvokes(const std::shared_ptr<ch::Connection>& connection) {
  while (!busy() && !connection->dead && window_) {
    std::deque<ch::Message>& from =
        connection->deferred.empty() ? connection->inbox : connection->deferred;
    if (from.empty()) break;
    ch::Message message = std::move(from.front());
    from.pop_front();
    if (message.kind == ch::Kind::Invoke) handleInvoke(connection, std::move(message));
  }
}

// Once the host is no longer inside a page call, work held back meanwhile
// (queued tasks, calls that crossed a host script) gets its turn.
void GtkWebWindow::afterCall() {
  if (busy() || closing_) return;
  bool pending = hasQueuedTasks();
  if (channel_) {
    for (const auto& c : channel_->connections())
      pending = pending || !c->deferred.empty() || !c->inbox.empty();
  }
  if (pending) schedulePump();
}

void GtkWebWindow::schedulePump() {
  std::lock_guard<std::mutex> guard(pumpLock_);
  if (pumpSource_ || closing_) return;
  pumpSource_ = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* w = static_cast<GtkWebWindow*>(data);
        {
          std::lock_guard<std::mutex> guard(w->pumpLock_);
          w->pumpSource_ = 0;
        }
        w->pump();
        return G_SOURCE_REMOVE;
      },
      this);
  g_main_context_wakeup(nullptr);
}

void GtkWebWindow::pump() {
  // While the page waits inside a call, queued tasks wait too; the end of
  // that call schedules this again.
  if (busy() || !window_ || !channel_) return;
  for (const auto& c : channel_->connections()) dispatchInvokes(c);
  if (busy() || !window_) return;
  runQueuedTasks();
}

std::optional<std::string> GtkWebWindow::chooseFolder(const std::string& title) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel", GTK_RESPONSE_CANCEL,
      "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);

  // The dialog's own loop, without making it modal: like the window that
  // started it, the web view stays usable while the chooser is open.
  struct Run {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    int response = GTK_RESPONSE_NONE;
    GtkWidget* dialog = nullptr;
    std::optional<std::string> answer;
    unsigned timer = 0;
    ~Run() {
      if (timer) g_source_remove(timer);
      g_main_loop_unref(loop);
    }
  } state;
  state.dialog = dialog;
  auto onResponse = +[](GtkDialog*, int response, gpointer data) {
    auto* s = static_cast<Run*>(data);
    s->response = response;
    if (g_main_loop_is_running(s->loop)) g_main_loop_quit(s->loop);
  };
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), &state);

  if (hooks_.answerFolderChoosers && nextFolderAnswer_ < hooks_.folderAnswers.size()) {
    state.answer = hooks_.folderAnswers[nextFolderAnswer_++];
    // The chooser loads folders asynchronously: move to the folder on one
    // tick and accept on a later one.
    state.timer = g_timeout_add(
        300,
        [](gpointer data) -> gboolean {
          auto* s = static_cast<Run*>(data);
          if (!s->answer) {
            s->timer = 0;
            gtk_dialog_response(GTK_DIALOG(s->dialog), GTK_RESPONSE_CANCEL);
            return G_SOURCE_REMOVE;
          }
          if (!s->answer->empty()) {
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(s->dialog), s->answer->c_str());
            s->answer = std::string();  // accept on the next tick
            return G_SOURCE_CONTINUE;
          }
          s->timer = 0;
          gtk_dialog_response(GTK_DIALOG(s->dialog), GTK_RESPONSE_ACCEPT);
          return G_SOURCE_REMOVE;
        },
        &state);
  }

  gtk_widget_show(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
  g_main_loop_run(state.loop);

  std::optional<std::string> chosen;
  if (state.response == GTK_RESPONSE_ACCEPT) {
    gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (path) chosen = std::string(path);
    g_free(path);
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

}  // namespace

void keepMemoryForLargeTexts() {
  // Up to this much freed memory stays with the process.
  constexpr int kKept = 256 << 20;
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, kKept);
}

WindowFactory gtkWindowFactory(GtkTestHooks hooks) {
  return [hooks = std::move(hooks)](const WindowSettings& settings,
                                    std::string& error) -> std::unique_ptr<Window> {
    auto window = std::make_unique<GtkWebWindow>(hooks);
    if (!window->create(settings, error)) return nullptr;
    window->setInvokeHandler(settings.handler);
    return window;
  };
}

}  // namespace zq
