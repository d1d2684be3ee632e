// The host as the product builds it, started on a test page of our choosing
// and with stand-ins for the user: folder choosers answered in turn, script
// dialogs dismissed, and a document title that closes the window.
//
//   zq_e2e_host URL HOME [--folder=PATH | --cancel-folder | --timings=FILE |
//                         --largest-text=BYTES | --save=PATH | --cancel-save |
//                         --extra-origin=ORIGIN]...
//
// --extra-origin adds an origin that the window's top level may show besides
// the start URL's (the build's list is left out).
// --timings appends one line per outer page call to FILE: the host's own
// milliseconds and the milliseconds it waited for the page's scripts.
// --save and --cancel-save answer the downloads' save dialogs in turn.
// --largest-text lowers the limit above which the host refuses an invoke text.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/entry.h"
#include "window/gtk/gtk_window.h"
#include "window/gtk/start_up_tuning.h"

int main(int argc, char** argv) {
  zq::tuneLinuxHostProcess();
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s URL HOME [--folder=PATH | --cancel-folder | --timings=FILE]...\n",
                 argv[0]);
    return 64;
  }
  zq::GtkTestHooks hooks;
  std::vector<std::string> extraOrigins;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> timings(nullptr, &std::fclose);
  hooks.answerFolderChoosers = true;
  hooks.answerSaveDialogs = true;
  hooks.dismissScriptDialogs = true;
  hooks.closeOnTitle = "close the window";
  for (int i = 3; i < argc; ++i) {
    if (std::strncmp(argv[i], "--folder=", 9) == 0) {
      hooks.folderAnswers.emplace_back(std::string(argv[i] + 9));
    } else if (std::strncmp(argv[i], "--timings=", 10) == 0) {
      std::FILE* out = std::fopen(argv[i] + 10, "a");
      if (!out) {
        std::fprintf(stderr, "cannot open %s\n", argv[i] + 10);
        return 64;
      }
      timings.reset(out);
      hooks.onCallTimed = [out](double host, double page, double engine) {
        std::fprintf(out, "%.4f %.4f %.4f\n", host * 1000, page * 1000, engine * 1000);
      };
    } else if (std::strncmp(argv[i], "--largest-text=", 15) == 0) {
      hooks.largestInvokeText = std::strtoull(argv[i] + 15, nullptr, 10);
    } else if (std::strncmp(argv[i], "--save=", 7) == 0) {
      hooks.saveAnswers.emplace_back(std::string(argv[i] + 7));
    } else if (std::strcmp(argv[i], "--cancel-save") == 0) {
      hooks.saveAnswers.emplace_back(std::nullopt);
    } else if (std::strncmp(argv[i], "--extra-origin=", 15) == 0) {
      extraOrigins.emplace_back(argv[i] + 15);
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
  config.extraOrigins = extraOrigins;
  return zq::runHost(zq::gtkWindowFactory(std::move(hooks)), config);
}
