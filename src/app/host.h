#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/account_lookup.h"
#include "core/error.h"

namespace zq {

class Window;

// The program-wide values that belong to the entry routine, handed to the page
// services by reference. Set once at start-up and never changed afterwards
// (the window pointer is set when the window exists).
struct Host {
  std::string appPath;  // below the home directory, begins and ends with a separator
  std::string openCmd;  // the program that shows a folder in the file manager
  // The folder that the desktop's programs (file manager, address handler)
  // are taken from; empty: the system's own places.
  std::string programFolder;
  // The window that shows the page: the services' only way to it (scripts
  // through `eval`, the folder dialog). Owned by the entry routine, which sets
  // it once the window exists and keeps the window until the last page call
  // has returned; null before that and in runs without a window, so every use
  // checks it. A script sent through it reaches only a document of the start
  // origin: the window's `eval` asks its document policy.
  Window* w = nullptr;
  AccountLookup* account = nullptr;
  // Where trace lines go (the standard error stream unless a test catches them).
  std::function<void(const std::string& line)> traceSink;

  // Evaluates a script in the page; the outcome is ignored by every caller.
  void eval(std::string_view script) const;

  // Writes one trace line: local date and time, a space, the text.
  void trace(std::string_view text) const;

  // Starts the desktop's program `name` for the user (platform::
  // startDesktopProgram), from programFolder when one is set.
  Error startDesktopProgram(const std::string& name, const std::vector<std::string>& args,
                            bool wait) const;
};

}  // namespace zq
