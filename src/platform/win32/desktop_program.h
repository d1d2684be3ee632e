#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "platform/win32/desktop_shell.h"

// Include only from Windows-only .cpp files.
namespace zq::win32 {

// The pause between two attempts to reach the shell (a quarter of a second).
void pauseForShell();

// How a desktop program starts: the desktop's shell is the only way, so the
// program runs with the signed-in user's rights. There is no other road: the
// elevated host never creates a process of its own.
struct DesktopStarters {
  std::function<DesktopStart(const std::wstring& program, const std::wstring& parameters)> shell =
      startOnDesktop;
  // Waits a moment before the shell is asked again, when none answered.
  std::function<void()> pause = pauseForShell;
  int attempts = 8;  // the shell is asked at most this often
};

// The full path of the desktop program `name`: "rundll32" in the system
// folder, "explorer" in the Windows folder, a name with a folder in it as
// given. Any other name is refused: the host starts nothing else this way,
// and never looks through PATH, which may hold folders the user can write.
Error desktopProgramPath(const std::string& name, std::wstring& path);

// Starts the desktop program `name` with `args` through the desktop's shell.
// Nothing waits for it: the shell gives no process back. Where no shell
// answers (the user's shell ended, a session without one), the shell is
// asked again for a moment; then nothing starts, `trace` hears why, and the
// outcome is a failure that says so, as for a program that could not start.
Error startDesktopProgram(const DesktopStarters& starters, const std::string& name,
                          const std::vector<std::string>& args);

}  // namespace zq::win32
