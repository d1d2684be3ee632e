/*
 * Lists a folder for the page: the names are joined with commas, kept in FileList and assigned on
 * the page before the closing call.
 */
#include <string>
#include <vector>

#include "app/functions/list_files.h"
#include "app/host.h"
#include "app/sysapi.h"
#include "core/js_literal.h"

namespace zq {

void SysAPI::ReadDirectory(std::string_view path) {
  std::vector<std::string> names;
  const Error e = DoListFiles(std::string(path), names);

  std::string list;
  for (const std::string& name : names) {
    if (&name != &names.front()) list.push_back(',');
    list += name;
  }
  FileList = list;

  std::string script = "api.data.FileList=";
  appendJsLiteral(script, list, '"');
  script.push_back(';');
  host->eval(script);
  // The error call follows the assignment too, so a failed listing also replaces the earlier list.
  host->eval(e ? "api.readDirectoryOnError();" : "api.readDirectoryOnSuccess();");
}

}  // namespace zq
