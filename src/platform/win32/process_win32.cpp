#include "platform/process.h"
#include "platform/win32/desktop_program.h"

namespace zq::platform {

// Whatever `wait` asks, nothing waits: the shell gives no process back.
Error startDesktopProgram(const std::string& name, const std::vector<std::string>& args, bool) {
  return win32::startDesktopProgram(win32::DesktopStarters{}, name, args);
}

}  // namespace zq::platform
