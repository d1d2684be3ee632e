#pragma once

#include <string>

#include "core/error.h"

namespace zq {

struct Host;

// Shows the application folder (its path computed afresh) in the file
// manager and waits for the file manager to end. A missing or unreadable
// folder, or a failed account lookup, starts nothing.
Error DoOpenUserDownloads(Host& host);

// Runs the host's file-manager program with `path` as its one argument and
// waits for it; a non-zero exit status is a failure.
Error DoOpenShellWindow(Host& host, const std::string& path);

}  // namespace zq
