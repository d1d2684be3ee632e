#pragma once

#include <optional>
#include <string>
#include <vector>

#include "window/window.h"

namespace zq {

// Stand-ins for the user, for the end-to-end tests only: the product host
// uses none of them.
struct GtkTestHooks {
  // Each folder chooser is answered in turn, after it has shown: a folder to
  // choose, or nothing to cancel. With none left the chooser waits for the user.
  std::vector<std::optional<std::string>> folderAnswers;
  bool answerFolderChoosers = false;
  // alert(), confirm() and prompt() are dismissed a moment after they show.
  bool dismissScriptDialogs = false;
  // The page's window.close() closes the window.
  bool closeOnPageRequest = false;
};

// The window on GTK 3 and WebKitGTK; the page runs in the engine's own
// process, reached through the extension built next to the executable.
WindowFactory gtkWindowFactory(GtkTestHooks hooks = {});

}  // namespace zq
