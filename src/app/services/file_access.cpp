/*
 * Serves the page's requests to write a file, read a file and list a folder. Writing and reading
 * announce the start, resolve the name against the application path, and go on to the file only if
 * that worked. What was read or listed is kept in the record and assigned on the page before the
 * closing call, so the page's handler finds the new value.
 */
#include <string>
#include <vector>

#include "app/functions/get_app_path.h"
#include "app/functions/list_files.h"
#include "app/functions/target_path.h"
#include "app/functions/write_file.h"
#include "app/host.h"
#include "app/sysapi.h"
#include "core/js_literal.h"
#include "platform/fs.h"

namespace zq {

void SysAPI::WriteFile(std::string_view fileName, std::string_view fileData, bool binary) {
  if (fileName.empty()) return;
  const AppPathResult app = DoGetAppPath(*host);
  host->eval("api.writeFileStart()");

  std::string target;
  Error e = resolveTarget(app.path, fileName, target);
  if (!e) e = binary ? DoWriteFile(target, fileData) : DoWriteText(target, fileData);
  host->eval(e ? "api.writeFileOnError()" : "api.writeFileOnSuccess()");
}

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

  // Reached only on success, so a failed read leaves the earlier FileData in place.
  FileData = std::move(content);
  TextBuffer script;
  script.append("api.data.FileData = ");
  appendJsLiteral(script, FileData, '\'');
  script.append(';');
  host->eval(script.view());
  host->eval("api.readFileOnSuccess()");
}

void SysAPI::ReadDirectory(std::string_view path) {
  std::vector<std::string> names;
  const Error e = DoListFiles(std::string(path), names);

  std::string list;
  for (const std::string& name : names) {
    // Comparing addresses, not texts, puts a comma before each name but the first, even among
    // equal names.
    if (&name != &names.front()) list.push_back(',');
    list += name;
  }
  FileList = list;

  std::string script = "api.data.FileList=";
  appendJsLiteral(script, list, '"');
  script.push_back(';');
  host->eval(script);
  // The list has been sent by now even after an error, so the page's copy follows FileList.
  host->eval(e ? "api.readDirectoryOnError();" : "api.readDirectoryOnSuccess();");
}

}  // namespace zq
