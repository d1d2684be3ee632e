#include "app/functions/open_shell_window.h"

#include "app/functions/get_app_path.h"
#include "app/host.h"
#include "platform/process.h"

namespace zq {

Error DoOpenUserDownloads(Host& host) {
  AppPathResult folder = DoGetAppPath(host);
  if (folder.error) return folder.error;
  return DoOpenShellWindow(host, folder.path);
}

Error DoOpenShellWindow(Host& host, const std::string& path) {
  return platform::startProgram(host.openCmd, {path}, true);
}

}  // namespace zq
