#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "window/gtk/gtk_window.h"

// How the window applies its stand-ins for the user (GtkTestHooks).
namespace zq::gtktest {

// Dismisses the page's script dialogs and closes the window on the title,
// as `hooks` ask; `hooks` must outlive the view.
void connectViewHooks(const GtkTestHooks& hooks, WebKitWebView* view);

// Answers one folder chooser that has just been made: moves it to the
// folder and accepts, or cancels for nothing. Stops when it goes out of
// scope.
class FolderChooserAnswer {
 public:
  FolderChooserAnswer(GtkWidget* dialog, std::optional<std::string> answer);
  ~FolderChooserAnswer();
  FolderChooserAnswer(const FolderChooserAnswer&) = delete;
  FolderChooserAnswer& operator=(const FolderChooserAnswer&) = delete;

 private:
  static gboolean step(gpointer self);

  GtkWidget* dialog_;
  std::optional<std::string> answer_;
  bool moved_ = false;
  unsigned timer_ = 0;
};

}  // namespace zq::gtktest
