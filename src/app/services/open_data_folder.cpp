#include "app/functions/open_shell_window.h"
#include "app/host.h"
#include "app/sysapi.h"

namespace zq {

void SysAPI::OpenDataFolder() {
  // The page is told nothing either way.
  if (Error e = DoOpenUserDownloads(*host)) host->trace("openDataFolder: " + e.text());
}

}  // namespace zq
