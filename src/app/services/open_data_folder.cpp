#include "app/functions/open_shell_window.h"
#include "app/host.h"
#include "app/sysapi.h"

namespace zq {

void SysAPI::OpenDataFolder() {
  // The page is told nothing either way.
  DoOpenUserDownloads(*host);
}

}  // namespace zq
