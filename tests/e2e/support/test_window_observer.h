#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "call_timer.h"
#include "window/gtk/window_observer.h"

namespace zq::e2e {

// Stand-ins for the user of the end-to-end host.
struct StandIns {
  // Each folder chooser is answered in turn, after it has shown: a folder to
  // choose, or nothing to cancel. With none left the chooser waits for the user.
  std::vector<std::optional<std::string>> folderAnswers;
  // Each save dialog of a download is answered in turn: the full path to
  // save to, or nothing to cancel. With none left it waits for the user.
  std::vector<std::optional<std::string>> saveAnswers;
  // alert(), confirm() and prompt() are dismissed a moment after they show.
  bool dismissScriptDialogs = false;
  // When set, each script dialog that the engine asks the window to show
  // appends "TYPE MESSAGE" to this file.
  std::string dialogLog;
  // The window closes when the page sets its document title to this text
  // (the engine lets a page close only windows that scripts opened).
  std::string closeOnTitle;
};

// The end-to-end host's observer of the window: the stand-ins for the user,
// and the call timer when there is one. A folder named for the page's
// process (the engine times' folder) is added to its sandbox.
class TestWindowObserver final : public GtkWindowObserver {
 public:
  TestWindowObserver(StandIns standIns, CallTimer* timer, std::string sandboxFolder)
      : standIns_(std::move(standIns)), timer_(timer), sandboxFolder_(std::move(sandboxFolder)) {}

  void contextMade(WebKitWebContext* context) override;
  void viewMade(WebKitWebView* view) override;
  void folderChooserShown(GtkWidget* dialog) override;
  void saveDialogShown(GtkWidget* dialog) override;
  void pageCallBegun() override {
    if (timer_) timer_->callBegun();
  }
  void pageCallEnded() override {
    if (timer_) timer_->callEnded();
  }
  void pageWaitBegun() override {
    if (timer_) timer_->waitBegun();
  }
  void pageWaitEnded() override {
    if (timer_) timer_->waitEnded();
  }

 private:
  StandIns standIns_;
  CallTimer* timer_;
  std::string sandboxFolder_;
  std::size_t nextFolderAnswer_ = 0;
  std::size_t nextSaveAnswer_ = 0;
};

}  // namespace zq::e2e
