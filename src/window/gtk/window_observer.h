#pragma once

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace zq {

// The few moments of the window on GTK that a host may watch: the product
// installs no observer; the end-to-end host answers the dialogs in the
// user's stead and times the page calls through one.
class GtkWindowObserver {
 public:
  // The engine's context, before the page's process starts.
  virtual void contextMade(WebKitWebContext*) {}
  // The view, before its first page loads.
  virtual void viewMade(WebKitWebView*) {}
  // A folder chooser, or the save dialog of a download, is about to show.
  // It is a GtkFileChooser dialog; its "response" is the user's answer.
  virtual void folderChooserShown(GtkWidget*) {}
  virtual void saveDialogShown(GtkWidget*) {}
  // A page call that is not nested in another begins and ends.
  virtual void pageCallBegun() {}
  virtual void pageCallEnded() {}
  // Within such a call, the host waits for the page to run a script that it
  // sent (serving the calls that the script makes meanwhile).
  virtual void pageWaitBegun() {}
  virtual void pageWaitEnded() {}

 protected:
  ~GtkWindowObserver() = default;
};

}  // namespace zq
