/*
 * Answers script dialogs, title changes and folder choosers without a user. Each answer is given
 * from a main-loop callback rather than inside the signal or constructor that prompted it, so
 * whatever the callback uses must still exist when it runs.
 */
#include "window/gtk/test_hooks.h"

#include <utility>

namespace zq::gtktest {
namespace {

gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  // Returning TRUE below claims the dialog, which stays open until it is closed; this reference
  // keeps it valid until the timer does so.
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

void onTitle(WebKitWebView* view, GParamSpec*, gpointer hooks) {
  const gchar* title = webkit_web_view_get_title(view);
  if (!title || static_cast<const GtkTestHooks*>(hooks)->closeOnTitle != title) return;
  // Closed from the main loop, not inside the engine's notification; by then
  // the window may be gone already.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* v = static_cast<GtkWidget*>(data);
        GtkWidget* top = gtk_widget_get_toplevel(v);
        // A view whose window has gone has no parent and is its own toplevel, so nothing is
        // destroyed twice.
        if (top != v && gtk_widget_is_toplevel(top)) gtk_widget_destroy(top);
        g_object_unref(v);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view));
}

}  // namespace

void connectViewHooks(const GtkTestHooks& hooks, WebKitWebView* view) {
  if (hooks.dismissScriptDialogs)
    g_signal_connect(view, "script-dialog", G_CALLBACK(onScriptDialog), nullptr);
  if (!hooks.closeOnTitle.empty())
    g_signal_connect(view, "notify::title", G_CALLBACK(onTitle), const_cast<GtkTestHooks*>(&hooks));
}

// The chooser loads folders asynchronously: it moves to the folder on one
// tick and accepts on a later one.
FolderChooserAnswer::FolderChooserAnswer(GtkWidget* dialog, std::optional<std::string> answer)
    : dialog_(dialog), answer_(std::move(answer)) {
  timer_ = g_timeout_add(300, &FolderChooserAnswer::step, this);
}

FolderChooserAnswer::~FolderChooserAnswer() {
  if (timer_) g_source_remove(timer_);
}

gboolean FolderChooserAnswer::step(gpointer self) {
  auto* a = static_cast<FolderChooserAnswer*>(self);
  // With a folder, the first tick at about 300 ms moves and the second at about 600 ms accepts; an
  // empty answer accepts on the first tick, and no answer cancels then.
  if (a->answer_ && !a->answer_->empty() && !a->moved_) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(a->dialog_), a->answer_->c_str());
    a->moved_ = true;
    return G_SOURCE_CONTINUE;
  }
  // Cleared because this source ends here, so the destructor must not remove its id.
  a->timer_ = 0;
  gtk_dialog_response(GTK_DIALOG(a->dialog_),
                      a->answer_ ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
  return G_SOURCE_REMOVE;
}

}  // namespace zq::gtktest
