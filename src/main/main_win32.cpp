// The Windows program: the entry routine on the system browser control.

#include <memory>
#include <string>

#include "app/entry.h"
#include "platform/win32/library_search.h"
#include "platform/win32/process_mitigation.h"
#include "window/win32/fatal_message.h"
#include "window/win32/win32_window.h"

int main() {
  // Before anything of the program loads a library.
  zq::win32::narrowLibrarySearch();
  // Junctions that other programs of the user made are not followed.
  zq::win32::trustOnlyAdministratorRedirections();
  zq::WindowFactory makeWindow = [](const zq::WindowSettings& settings, std::string& error) {
    std::unique_ptr<zq::Window> w = zq::win32::createWindow(settings, error);
    if (!w) zq::win32::showFatalMessage("The window cannot be created.\n\n" + error);
    return w;
  };
  return zq::runHost(makeWindow, {});
}
