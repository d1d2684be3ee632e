#include "app/functions/open_shell_window.h"
#include "app/host.h"
#include "app/sysapi.h"

namespace zq {

void SysAPI::OpenDataFolder() {
  // The page is told nothing either way.
  ignoreFailure(DoOpenUserDownloads(*host));
}

}  // namespace zq
