// The host as the product builds it, started on a test page of our choosing
// and with stand-ins for the user: folder choosers answered in turn, script
// dialogs dismissed, and the page allowed to close the window when done.
//
//   zq_e2e_host URL HOME [--folder=PATH | --cancel-folder]...
#include <cstdio>
#include <cstring>
#include <string>

#include "app/entry.h"
#include "window/gtk/gtk_window.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s URL HOME [--folder=PATH | --cancel-folder]...\n", argv[0]);
    return 64;
  }
  zq::GtkTestHooks hooks;
  hooks.answerFolderChoosers = true;
  hooks.dismissScriptDialogs = true;
  hooks.closeOnPageRequest = true;
  for (int i = 3; i < argc; ++i) {
    if (std::strncmp(argv[i], "--folder=", 9) == 0) {
      hooks.folderAnswers.emplace_back(std::string(argv[i] + 9));
    } else if (std::strcmp(argv[i], "--cancel-folder") == 0) {
      hooks.folderAnswers.emplace_back(std::nullopt);
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 64;
    }
  }
  zq::HostConfig config;
  config.url = argv[1];
  config.home = argv[2];
  return zq::runHost(zq::gtkWindowFactory(std::move(hooks)), config);
}
