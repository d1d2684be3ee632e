#include "window/gtk/gtk_window.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/rate_limit.h"
#include "core/stopped_page.h"

#include "window/gtk/busy_window.h"
#include "window/gtk/download_policy.h"
#include "window/gtk/navigation_policy.h"
#include "window/gtk/page_calls.h"

namespace zq {
namespace {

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

std::string joined(const std::vector<std::string>& origins) {
  std::string text;
  for (const std::string& origin : origins) text.append(text.empty() ? "" : " ").append(origin);
  return text;
}

class GtkWebWindow final : public Window, private PageCallsOwner {
 public:
  GtkWebWindow(GtkWindowOptions options, const WindowSettings& settings)
      : Window(settings.url, settings.extraOrigins), options_(std::move(options)) {}
  ~GtkWebWindow() override { close(); }

  bool create(const WindowSettings& settings, std::string& error);

  void setTitle(const std::string& title) override {
    if (window_) gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  }
  bool eval(std::string_view script) override { return calls_ && calls_->eval(script); }
  void run() override {
    while (window_) g_main_context_iteration(nullptr, TRUE);
  }
  void close() override;
  std::optional<std::string> chooseFolder(const std::string& title) override;

 protected:
  void onTaskQueued() override {
    if (calls_) calls_->schedulePump();
  }

 private:
  // PageCallsOwner
  void deliver(std::string_view text, std::string_view callerUrl) override {
    if (!busy_) return deliverInvoke(text, callerUrl);
    BusyWindow::Call call(*busy_);
    deliverInvoke(text, callerUrl);
  }
  bool hasQueuedTasks() const override { return Window::hasQueuedTasks(); }
  void runQueuedTasks() override { Window::runQueuedTasks(); }
  bool isOpen() const override { return window_ != nullptr; }
  bool receivesScripts(std::string_view documentUrl) const override {
    return policy().isStartDocument(documentUrl);
  }

  void scheduleReload();
  void showStoppedPage();
  void replaceForeign();
  void loadStartPage(const std::string& url);
  void loadEmpty(const std::string& html);

  // At most this many reloads by itself within this span after the page's
  // process ended; then the window shows its own page and waits for the user.
  static constexpr std::size_t kMostReloads = 3;
  static constexpr std::chrono::minutes kReloadSpan{1};

  static void onDestroy(GtkWidget*, gpointer self);
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer);
  static void onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);

  GtkWindowOptions options_;
  std::unique_ptr<PageCalls> calls_;
  std::unique_ptr<BusyWindow> busy_;  // outlives close(): a call may still be on the stack
  std::unique_ptr<NavigationPolicy> navigation_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  bool closing_ = false;
  unsigned reloadSource_ = 0;
  RateLimit reloadLimit_{kMostReloads, kReloadSpan};
  bool showingStoppedPage_ = false;
  std::string stoppedUri_;  // the page to load when the user asks for it
};

bool GtkWebWindow::create(const WindowSettings& settings, std::string& error) {
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "cannot open the display";
    return false;
  }
  calls_ = PageCalls::open(
      *this, options_.observer, error,
      options_.largestInvokeText ? options_.largestInvokeText : gtkchannel::kMaxPayload);
  if (!calls_) return false;
  const gtkchannel::HostChannel& channel = calls_->channel();

  std::string extensions = options_.extensionFolder.empty()
                               ? executableFolder() + "/" + kExtensionFolder
                               : options_.extensionFolder;
  if (!g_file_test(extensions.c_str(), G_FILE_TEST_IS_DIR)) {
    error = "the page extension folder is missing: " + extensions;
    return false;
  }
  context_ = webkit_web_context_new();
  watchDownloads(context_, policy(), options_.observer);
  webkit_web_context_set_sandbox_enabled(context_, TRUE);
  webkit_web_context_add_path_to_sandbox(context_, extensions.c_str(), TRUE);
  webkit_web_context_add_path_to_sandbox(context_, channel.folder().c_str(), FALSE);
  webkit_web_context_set_web_extensions_directory(context_, extensions.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context_, g_variant_new("(ssss)", channel.socketPath().c_str(), channel.token().c_str(),
                              settings.url.c_str(), joined(settings.extraOrigins).c_str()));
  if (options_.observer) options_.observer->contextMade(context_);

  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_));
  WebKitSettings* viewSettings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(viewSettings, settings.debug);
  // Every document that the window shows is a new load that makes itself
  // known to the bridge; a page taken back from the cache would come back
  // without that, and the host could not tell it from the document before.
  webkit_settings_set_enable_page_cache(viewSettings, FALSE);
  if (!settings.debug) g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onTerminated), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  navigation_ = std::make_unique<NavigationPolicy>(policy(), settings.openInBrowser,
                                                   [this] { replaceForeign(); });
  navigation_->attach(view_);
  if (options_.observer) options_.observer->viewMade(view_);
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
  busy_ = std::make_unique<BusyWindow>(window_, GTK_WIDGET(view_));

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

  loadStartPage(settings.url);
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return true;
}

void GtkWebWindow::close() {
  closing_ = true;
  if (window_) gtk_widget_destroy(window_);  // onDestroy clears window_ and view_
  if (reloadSource_) g_source_remove(reloadSource_);
  reloadSource_ = 0;
  calls_.reset();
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
  // with a new handshake rather than leave the window empty, unless it keeps
  // ending its process.
  auto* w = static_cast<GtkWebWindow*>(self);
  if (w->closing_ || !w->view_) return;
  if (w->reloadLimit_.allow(RateLimit::Clock::now())) {
    w->scheduleReload();
  } else {
    w->showStoppedPage();
  }
}

gboolean GtkWebWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  auto* w = static_cast<GtkWebWindow*>(self);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !w->showingStoppedPage_)
    return FALSE;  // the engine's own decision
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri || kStoppedPageReloadAddress != uri) return FALSE;
  webkit_policy_decision_ignore(decision);
  w->showingStoppedPage_ = false;
  w->loadStartPage(w->stoppedUri_);
  return TRUE;
}

void GtkWebWindow::scheduleReload() {
  if (closing_ || reloadSource_) return;
  reloadSource_ = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* w = static_cast<GtkWebWindow*>(data);
        w->reloadSource_ = 0;
        if (w->view_ && !w->closing_) {
          w->navigation_->windowLoads();
          webkit_web_view_reload(w->view_);
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkWebWindow::showStoppedPage() {
  if (reloadSource_) g_source_remove(reloadSource_);
  reloadSource_ = 0;
  if (!showingStoppedPage_) {
    const char* uri = webkit_web_view_get_uri(view_);
    stoppedUri_ = uri ? uri : "";
  }
  // The window's own page has no address of the start page's origin, so
  // the bridge stays closed to it.
  showingStoppedPage_ = true;
  loadEmpty(stoppedPageHtml());
}

void GtkWebWindow::loadStartPage(const std::string& url) {
  if (url.empty()) return loadEmpty("");
  navigation_->windowLoads();
  webkit_web_view_load_uri(view_, url.c_str());
}

void GtkWebWindow::loadEmpty(const std::string& html) {
  navigation_->windowLoads();
  webkit_web_view_load_html(view_, html.c_str(), nullptr);
}

// A document that the top level must not show has committed all the same:
// the start page comes back, as often as the reload bound allows, and the
// window's empty document once that is spent.
void GtkWebWindow::replaceForeign() {
  if (closing_ || !view_) return;
  if (reloadLimit_.allow(RateLimit::Clock::now())) {
    loadStartPage(startUrl());
  } else {
    loadEmpty("");
  }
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
    ~Run() { g_main_loop_unref(loop); }
  } state;
  auto onResponse = +[](GtkDialog*, int response, gpointer data) {
    auto* s = static_cast<Run*>(data);
    s->response = response;
    if (g_main_loop_is_running(s->loop)) g_main_loop_quit(s->loop);
  };
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), &state);

  if (options_.observer) options_.observer->folderChooserShown(dialog);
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

WindowFactory gtkWindowFactory(GtkWindowOptions options) {
  return [options = std::move(options)](const WindowSettings& settings,
                                        std::string& error) -> std::unique_ptr<Window> {
    auto window = std::make_unique<GtkWebWindow>(options, settings);
    if (!window->create(settings, error)) return nullptr;
    window->setInvokeHandler(settings.handler);
    return window;
  };
}

}  // namespace zq
