#pragma once

#include <string>

#include "core/error.h"

// Include only from Windows-only .cpp files.
namespace zq::win32 {

struct DesktopStart {
  // False when no desktop shell answered (none runs, as in a service
  // session or a bare test prefix); `error` then says how far it got.
  bool shellAnswered = false;
  Error error;  // what the shell said when it could not start the program
};

// Starts `program` (a full path) with `parameters` through the desktop's
// own shell: the desktop window's view hands the request to the shell's
// dispatch object, which starts the program in the shell's process, with
// the rights of the signed-in user rather than the elevated host's. The
// shell gives no process back, so nothing can wait for it.
DesktopStart startOnDesktop(const std::wstring& program, const std::wstring& parameters);

}  // namespace zq::win32
