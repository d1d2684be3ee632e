#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "window/window.h"

namespace zq {

// Stand-ins for the user and a timing probe, for the end-to-end tests and
// benchmarks only: the product host uses none of them.
struct GtkTestHooks {
  // Each folder chooser is answered in turn, after it has shown: a folder to
  // choose, or nothing to cancel. With none left the chooser waits for the user.
  std::vector<std::optional<std::string>> folderAnswers;
  bool answerFolderChoosers = false;
  // Each save dialog of a download is answered in turn: the full path to
  // save to, or nothing to cancel. With none left it waits for the user.
  std::vector<std::optional<std::string>> saveAnswers;
  bool answerSaveDialogs = false;
  // alert(), confirm() and prompt() are dismissed a moment after they show.
  bool dismissScriptDialogs = false;
  // The window closes when the page sets its document title to this text
  // (the engine lets a page close only windows that scripts opened).
  std::string closeOnTitle;
  // A timing probe (see CallTimer): after each page call that was not nested
  // in another, the seconds the host spent on it, the seconds it waited for
  // the page to run the scripts it sent meanwhile, and the seconds that the
  // engine itself spent on the call's texts.
  std::function<void(double hostSeconds, double pageSeconds, double engineSeconds)> onCallTimed;
  // Invoke texts longer than this many bytes are refused (0: the channel's
  // own limit), so that a test can send an oversized text cheaply.
  std::uint64_t largestInvokeText = 0;
};

// The window on GTK 3 and WebKitGTK; the page runs in the engine's own
// process, reached through the extension built next to the executable.
WindowFactory gtkWindowFactory(GtkTestHooks hooks = {});

}  // namespace zq
