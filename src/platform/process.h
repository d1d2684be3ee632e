#pragma once

#include <string>
#include <vector>

#include "core/error.h"

namespace zq::platform {

// Starts the program `name` with `args` (not counting the program itself).
// The name is looked up in the folders of PATH (on Windows with the
// extensions of PATHEXT), never in the current folder; a name that holds a
// separator is used as given. The program inherits the environment.
//
// With `wait`, returns when the program has ended: a failure when it could
// not be found or started, or when it ended with a non-zero status. Without
// it, returns as soon as the program runs; nothing is left behind for the
// host to collect when it ends.
//
// Not part of the Windows program, which runs elevated and so creates no
// process of its own: there only the tests link it
// (tests/support/start_program_win32.cpp).
Error startProgram(const std::string& name, const std::vector<std::string>& args, bool wait);

// Starts one of the desktop's programs for the user: the address handler or
// the file manager; the one way the host starts a program.
//
// On Windows the host runs elevated and these must not: "rundll32" comes
// from the system folder and "explorer" from the Windows folder (a name with
// a folder in it is taken as given), never through PATH, and only the
// desktop's shell starts them, with the signed-in user's own rights, so
// nothing waits for them. Where no desktop shell answers, even after a short
// wait for one to come back, nothing starts and the failure says so.
// Elsewhere the same as startProgram.
Error startDesktopProgram(const std::string& name, const std::vector<std::string>& args, bool wait);

}  // namespace zq::platform
