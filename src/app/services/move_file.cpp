/*
 * Announces the move to the page, runs DoMoveFile with the application path and a trace callback,
 * then reports either error or success.
 */
#include "app/functions/get_app_path.h"
#include "app/functions/move_file_op.h"
#include "app/host.h"
#include "app/sysapi.h"

namespace zq {

void SysAPI::MoveFile(std::string_view fromPath, std::string_view toPath) {
  host->eval("api.moveFileStart()");
  Error error = DoMoveFile(fromPath, toPath, DoGetAppPath(*host).path,
                           [this](std::string_view text) { host->trace(text); });
  host->eval(error ? "api.moveFileOnError()" : "api.moveFileOnSuccess()");
}

}  // namespace zq
