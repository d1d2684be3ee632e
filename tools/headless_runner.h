#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "window/headless/headless_window.h"

namespace zq {

// Makes the page of `--page FILE.js` from the file's content; empty where the
// build has no script engine, and then the runner offers transcripts only.
using ScriptPageMaker = std::function<std::unique_ptr<HeadlessPage>(std::string content)>;

// Runs the host for the arguments after the program's name, all UTF-8, and
// gives its exit status (64 for a usage error, 66 for an unreadable file).
int runHeadless(const std::vector<std::string>& args, const ScriptPageMaker& makeScriptPage);

}  // namespace zq
