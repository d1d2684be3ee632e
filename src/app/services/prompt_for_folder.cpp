#include <optional>
#include <string>

#include "app/host.h"
#include "app/sysapi.h"
#include "core/js_literal.h"
#include "window/window.h"

namespace zq {
namespace {

constexpr const char* kFolderDialogTitle = "Choose folder";

// A chosen folder's path as the text of a double-quoted script literal:
// backslashes doubled (all that a Windows path needs), and quotes, control
// characters and line separators escaped, so the assignment stays well formed
// for any path.
std::string escapeChosenFolder(std::string_view path) {
  std::string literal;
  appendJsLiteral(literal, path, '"');
  return literal.substr(1, literal.size() - 2);
}

}  // namespace

void SysAPI::PromptForFolder() {
  std::optional<std::string> chosen;
  if (host->w != nullptr) chosen = host->w->chooseFolder(kFolderDialogTitle);
  if (!chosen || chosen->empty()) {
    host->eval("api.promptForFolderOnError()");
    return;
  }
  ChosenFolder = escapeChosenFolder(*chosen);
  host->eval("api.data.ChosenFolder=\"" + ChosenFolder + "\"");
  host->eval("api.promptForFolderOnSuccess()");
}

}  // namespace zq
