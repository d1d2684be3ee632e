// The Windows program: the entry routine on the system browser control.

#include <cstdio>
#include <memory>
#include <string>

#include "app/entry.h"
#include "core/trace_format.h"
#include "platform/clock.h"
#include "platform/win32/com_security.h"
#include "platform/win32/library_search.h"
#include "platform/win32/process_mitigation.h"
#include "window/win32/fatal_message.h"
#include "window/win32/win32_window.h"

namespace {

void traceLine(const std::string& text) {
  const std::string line =
      zq::formatTraceLine(zq::platform::localTime(zq::platform::secondsNow()), text);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

int main() {
  // Before anything of the program loads a library.
  zq::win32::narrowLibrarySearch();
  // Junctions that other programs of the user made are not followed: the
  // system refuses them where it offers that, and the host's own walk of
  // the paths that the page names refuses them everywhere.
  if (zq::Error e = zq::win32::trustOnlyAdministratorRedirections()) traceLine(e.text());
  if (zq::Error e = zq::win32::lockComSecurity()) traceLine(e.text());
  if (!zq::win32::redirectionTrustIsOn()) {
    traceLine(
        "redirection trust is off: links on the paths that the page names are followed "
        "only where their owner is the system or an administrator");
  }
  zq::WindowFactory makeWindow = [](const zq::WindowSettings& settings, std::string& error) {
    std::unique_ptr<zq::Window> w = zq::win32::createWindow(settings, error);
    if (!w) zq::win32::showFatalMessage("The window cannot be created.\n\n" + error);
    return w;
  };
  return zq::runHost(makeWindow, {});
}
