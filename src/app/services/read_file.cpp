#include <string>

#include "app/functions/get_app_path.h"
#include "app/functions/target_path.h"
#include "app/host.h"
#include "app/sysapi.h"
#include "core/js_literal.h"
#include "core/text_buffer.h"
#include "platform/fs.h"

namespace zq {

void SysAPI::ReadFile(std::string_view fileName) {
  if (fileName.empty()) return;
  const AppPathResult app = DoGetAppPath(*host);
  host->eval("api.readFileStart()");

  std::string target;
  std::string content;
  Error e = resolveTarget(app.path, fileName, target);
  if (!e) e = platform::readWholeFile(target, content);
  if (e) {
    // A missing file is no error to the page: the read just ends here.
    if (!e.isNotFound()) host->eval("api.readFileOnError()");
    return;
  }

  FileData = std::move(content);
  TextBuffer script;
  script.append("api.data.FileData = ");
  appendJsLiteral(script, FileData, '\'');
  script.append(';');
  host->eval(script.view());
  host->eval("api.readFileOnSuccess()");
}

}  // namespace zq
