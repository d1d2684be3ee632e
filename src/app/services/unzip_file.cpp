#include "app/functions/get_app_path.h"
#include "app/host.h"
#include "app/sysapi.h"
#include "app/unzip/do_unzip.h"

namespace zq {

void SysAPI::UnzipFile(std::string_view fileName) {
  if (fileName.empty()) return;
  // A missing folder is no reason to stop here: the archive cannot be found
  // then, and DoUnzip reports that.
  const AppPathResult app = DoGetAppPath(*host);
  host->eval("api.unzipFileStart()");
  const Error error = DoUnzip(*host, app.path, fileName);
  host->eval(error ? "api.unzipFileOnError()" : "api.unzipFileOnSuccess()");
}

}  // namespace zq
