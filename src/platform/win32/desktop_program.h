#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "platform/win32/desktop_shell.h"

// Include only from Windows-only .cpp files.
namespace zq::win32 {

// The two ways a desktop program can start: through the desktop's shell,
// and directly as the host's own child (the same program and command line).
struct DesktopStarters {
  std::function<DesktopStart(const std::wstring& program, const std::wstring& parameters)> shell =
      startOnDesktop;
  std::function<Error(const std::wstring& program, const std::vector<std::string>& args,
                      bool wait)>
      direct;  // the host's own start when empty
};

// The full path of the desktop program `name`: "rundll32" in the system
// folder, "explorer" in the Windows folder, a name with a folder in it as
// given. Any other name is refused: the host starts nothing else this way,
// and never looks through PATH, which may hold folders the user can write.
Error desktopProgramPath(const std::string& name, std::wstring& path);

// Starts the desktop program `name` with `args`, through the shell when it
// answers (nothing waits then: the shell gives no process back); otherwise
// directly, waiting when `wait` asks for it, and `trace` hears why.
Error startDesktopProgram(const DesktopStarters& starters, const std::string& name,
                          const std::vector<std::string>& args, bool wait,
                          const std::function<void(const std::string&)>& trace);

}  // namespace zq::win32
