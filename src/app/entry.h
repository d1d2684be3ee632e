#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "window/window.h"

namespace zq {

struct HostConfig {
  // The start URL; the build-time setting when empty (test builds set it).
  std::optional<std::string> url;
  // A fixed home directory in place of the account lookup (headless runner).
  std::optional<std::string> home;
  // Further origins the top level may show; the build's list when empty.
  std::optional<std::vector<std::string>> extraOrigins;
  // The folder of stand-ins for the desktop's programs (tests).
  std::optional<std::string> programFolder;
  // Where trace lines and the fatal report go; standard error when empty.
  std::function<void(const std::string& text)> errorSink;
};

// The entry routine: start-up, the window's run, and the end. Gives the
// process's exit status: 0 after the window closed, 2 when the application
// folder cannot be created, 3 when the window cannot be created (no display,
// no browser engine).
int runHost(const WindowFactory& makeWindow, const HostConfig& config);

}  // namespace zq
