/*
 * Plays the user's part for a WebKitGTK window by hooking GTK and WebKit signals. When a view is
 * made, handlers are connected that dismiss script dialogs or close the window on a chosen title;
 * a shown file dialog gets a self-owned helper that answers it by timer. Everything runs on the
 * GLib main loop, after the triggering callback has returned. The view handlers point into the
 * observer's own strings, so the observer must outlive their connections.
 */
#include "test_window_observer.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <utility>

namespace zq::e2e {
namespace {

gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer logPath) {
  const auto* path = static_cast<const std::string*>(logPath);
  if (!path->empty()) {
    // Opened and closed per dialog, so each entry is flushed before the dialog is dismissed; if
    // the open fails, the dialog is still dismissed.
    if (std::FILE* log = std::fopen(path->c_str(), "a")) {
      const char* message = webkit_script_dialog_get_message(dialog);
      std::fprintf(log, "%d %s\n", static_cast<int>(webkit_script_dialog_get_dialog_type(dialog)),
                   message ? message : "");
      std::fclose(log);
    }
  }
  // Keeps the dialog alive past this handler; the timeout closes it and drops the reference.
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
  // TRUE tells WebKit the dialog is handled, so it shows none of its own.
  return TRUE;
}

void onTitle(WebKitWebView* view, GParamSpec*, gpointer closeOnTitle) {
  const gchar* title = webkit_web_view_get_title(view);
  if (!title || *static_cast<const std::string*>(closeOnTitle) != title) return;
  // Closed from the main loop, not inside the engine's notification; by then
  // the window may be gone already.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* v = static_cast<GtkWidget*>(data);
        GtkWidget* top = gtk_widget_get_toplevel(v);
        // A view no longer in a window is its own toplevel, so there is nothing left to destroy.
        if (top != v && gtk_widget_is_toplevel(top)) gtk_widget_destroy(top);
        g_object_unref(v);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view));
}

// Answers one file chooser dialog as the user would, on later main-loop
// ticks: the chooser loads folders asynchronously, so it moves to the folder
// (and for a save dialog, sets the name) on one tick and answers on a later
// one. It ends with the dialog.
class DialogAnswer {
 public:
  enum class Kind { Folder, Save };

  static void start(GtkWidget* dialog, Kind kind, std::optional<std::string> answer) {
    auto* a = new DialogAnswer(dialog, kind, std::move(answer));
    a->timer_ = g_timeout_add(300, &DialogAnswer::step, a);
    g_signal_connect(dialog, "destroy", G_CALLBACK(&DialogAnswer::onDestroy), a);
  }

 private:
  DialogAnswer(GtkWidget* dialog, Kind kind, std::optional<std::string> answer)
      : dialog_(dialog), kind_(kind), answer_(std::move(answer)) {}

  static void onDestroy(GtkWidget*, gpointer self) {
    auto* a = static_cast<DialogAnswer*>(self);
    // Without this a pending step would run on the deleted object.
    if (a->timer_) g_source_remove(a->timer_);
    delete a;
  }

  static gboolean step(gpointer self) {
    auto* a = static_cast<DialogAnswer*>(self);
    // With "/tmp/a" the first tick, at 300 ms, moves and the second, at about 600 ms, accepts. No
    // answer cancels on the first tick, and an empty one accepts the chooser as it stands.
    if (a->answer_ && !a->answer_->empty() && !a->moved_) {
      a->moveTo(*a->answer_);
      a->moved_ = true;
      return G_SOURCE_CONTINUE;
    }
    // Cleared first because returning G_SOURCE_REMOVE ends this source, so onDestroy must not
    // remove it again.
    a->timer_ = 0;
    // The answer may close the dialog, and end this object with it.
    gtk_dialog_response(GTK_DIALOG(a->dialog_),
                        a->answer_ ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
  }

  void moveTo(const std::string& path) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog_);
    if (kind_ == Kind::Folder) {
      gtk_file_chooser_set_current_folder(chooser, path.c_str());
      return;
    }
    // "/tmp/out/a.txt" gives "/tmp/out" and "a.txt", both newly allocated.
    gchar* folder = g_path_get_dirname(path.c_str());
    gchar* name = g_path_get_basename(path.c_str());
    gtk_file_chooser_set_current_folder(chooser, folder);
    gtk_file_chooser_set_current_name(chooser, name);
    g_free(folder);
    g_free(name);
  }

  GtkWidget* dialog_;
  Kind kind_;
  std::optional<std::string> answer_;
  bool moved_ = false;
  unsigned timer_ = 0;
};

}  // namespace

void TestWindowObserver::contextMade(WebKitWebContext* context) {
  // FALSE means not read-only: the sandboxed page process may write there.
  if (!sandboxFolder_.empty())
    webkit_web_context_add_path_to_sandbox(context, sandboxFolder_.c_str(), FALSE);
}

void TestWindowObserver::viewMade(WebKitWebView* view) {
  if (standIns_.dismissScriptDialogs)
    g_signal_connect(view, "script-dialog", G_CALLBACK(onScriptDialog), &standIns_.dialogLog);
  if (!standIns_.closeOnTitle.empty())
    g_signal_connect(view, "notify::title", G_CALLBACK(onTitle), &standIns_.closeOnTitle);
}

void TestWindowObserver::folderChooserShown(GtkWidget* dialog) {
  // The index moves on once per chooser, separately from the save dialogs' index.
  if (nextFolderAnswer_ < standIns_.folderAnswers.size())
    DialogAnswer::start(dialog, DialogAnswer::Kind::Folder,
                        standIns_.folderAnswers[nextFolderAnswer_++]);
}

void TestWindowObserver::saveDialogShown(GtkWidget* dialog) {
  if (nextSaveAnswer_ < standIns_.saveAnswers.size())
    DialogAnswer::start(dialog, DialogAnswer::Kind::Save, standIns_.saveAnswers[nextSaveAnswer_++]);
}

}  // namespace zq::e2e
