#include <string>

#include "app/functions/get_app_path.h"
#include "app/functions/target_path.h"
#include "app/host.h"
#include "app/sysapi.h"
#include "core/js_literal.h"
#include "core/text_buffer.h"
#include "platform/folder_below.h"

namespace zq {
namespace {

// The file `target`, below the application folder `folder`, read through
// the held folders as writes reach it: a link below the folder is refused,
// whoever made it.
Error readBelow(const std::string& folder, const PathBelow& target, std::string& out) {
  platform::FolderBelow below;
  if (Error e = below.open(folder)) return e;
  platform::ReadableFile file;
  if (Error e = below.openRead(target, file)) return e;
  std::string data;
  // The size is a first guess: a file may grow while it is read.
  data.resize(static_cast<std::size_t>(file.size()) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    std::size_t got = 0;
    if (Error e = file.readAt(used, data.data() + used, data.size() - used, got)) return e;
    if (got == 0) break;
    used += got;
  }
  data.resize(used);
  out = std::move(data);
  return {};
}

}  // namespace

void SysAPI::ReadFile(std::string_view fileName) {
  if (fileName.empty()) return;
  const AppPathResult app = DoGetAppPath(*host);
  host->eval("api.readFileStart()");

  PathBelow target;
  std::string content;
  Error e = resolveTarget(app.path, fileName, target);
  if (!e) e = readBelow(app.path, target, content);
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
