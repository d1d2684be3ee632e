/*
 * Starts the host's openCmd on a folder; the downloads variant first gets the path from
 * DoGetAppPath and returns its error unchanged.
 */
#include "app/functions/open_shell_window.h"

#include "app/functions/get_app_path.h"
#include "app/host.h"

namespace zq {

Error DoOpenUserDownloads(Host& host) {
  AppPathResult folder = DoGetAppPath(host);
  if (folder.error) return folder.error;
  return DoOpenShellWindow(host, folder.path);
}

Error DoOpenShellWindow(Host& host, const std::string& path) {
  return host.startDesktopProgram(host.openCmd, {path}, true);
}

}  // namespace zq
