/*
 * Writes a file for the page: after the start call the name is resolved against the application
 * path, and a failure there skips the write but still ends in the error call.
 */
#include <string>

#include "app/functions/get_app_path.h"
#include "app/functions/target_path.h"
#include "app/functions/write_file.h"
#include "app/host.h"
#include "app/sysapi.h"

namespace zq {

void SysAPI::WriteFile(std::string_view fileName, std::string_view fileData, bool binary) {
  if (fileName.empty()) return;
  const AppPathResult app = DoGetAppPath(*host);
  host->eval("api.writeFileStart()");

  PathBelow target;
  Error e = resolveTarget(app.path, fileName, target);
  if (!e) {
    e = binary ? DoWriteFile(app.path, target, fileData) : DoWriteText(app.path, target, fileData);
  }
  host->eval(e ? "api.writeFileOnError()" : "api.writeFileOnSuccess()");
}

}  // namespace zq
