// The host as the product builds it, started on a test page of our choosing
// and with stand-ins for the user: folder choosers answered in turn, script
// dialogs dismissed, and a document title that closes the window.
//
//   zq_e2e_host URL HOME [--folder=PATH | --cancel-folder | --timings=FILE |
//                         --largest-text=BYTES | --save=PATH | --cancel-save |
//                         --extra-origin=ORIGIN | --dialog-log=FILE]...
//
// --extra-origin adds an origin that the window's top level may show besides
// the start URL's (the build's list is left out).
// --timings appends one line per outer page call to FILE: the host's own
// milliseconds, the milliseconds it waited for the page's scripts, and the
// engine's own milliseconds within the call. The page then runs the timed
// build of the extension, which counts the engine's work.
// --save and --cancel-save answer the downloads' save dialogs in turn.
// --largest-text lowers the limit above which the host refuses an invoke text.
// --dialog-log appends a line for each script dialog that the engine shows.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/entry.h"
#include "support/call_timer.h"
#include "support/engine_times.h"
#include "support/test_window_observer.h"
#include "window/gtk/gtk_window.h"
#include "window/gtk/start_up_tuning.h"

namespace {

// The engine times' file in a private folder of its own, which the page's
// process gets in its sandbox; both go when the host ends.
struct EngineTimesFile {
  std::string folder;
  std::string path;
  zq::e2e::EngineTimes* times = nullptr;

  bool make() {
    char name[] = "/tmp/zq-e2e-times.XXXXXX";
    if (!::mkdtemp(name)) return false;
    folder = name;
    path = folder + "/engine";
    times = zq::e2e::mapEngineTimes(path, true);
    return times != nullptr;
  }
  ~EngineTimesFile() {
    if (!path.empty()) ::unlink(path.c_str());
    if (!folder.empty()) ::rmdir(folder.c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  zq::tuneLinuxHostProcess();
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s URL HOME [--folder=PATH | --cancel-folder | --timings=FILE]...\n",
                 argv[0]);
    return 64;
  }
  zq::e2e::StandIns standIns;
  zq::GtkWindowOptions options;
  std::vector<std::string> extraOrigins;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> timings(nullptr, &std::fclose);
  standIns.dismissScriptDialogs = true;
  standIns.closeOnTitle = "close the window";
  for (int i = 3; i < argc; ++i) {
    if (std::strncmp(argv[i], "--folder=", 9) == 0) {
      standIns.folderAnswers.emplace_back(std::string(argv[i] + 9));
    } else if (std::strncmp(argv[i], "--timings=", 10) == 0) {
      std::FILE* out = std::fopen(argv[i] + 10, "a");
      if (!out) {
        std::fprintf(stderr, "cannot open %s\n", argv[i] + 10);
        return 64;
      }
      timings.reset(out);
    } else if (std::strncmp(argv[i], "--largest-text=", 15) == 0) {
      options.largestInvokeText = std::strtoull(argv[i] + 15, nullptr, 10);
    } else if (std::strncmp(argv[i], "--save=", 7) == 0) {
      standIns.saveAnswers.emplace_back(std::string(argv[i] + 7));
    } else if (std::strcmp(argv[i], "--cancel-save") == 0) {
      standIns.saveAnswers.emplace_back(std::nullopt);
    } else if (std::strncmp(argv[i], "--extra-origin=", 15) == 0) {
      extraOrigins.emplace_back(argv[i] + 15);
    } else if (std::strncmp(argv[i], "--dialog-log=", 13) == 0) {
      standIns.dialogLog = argv[i] + 13;
    } else if (std::strcmp(argv[i], "--cancel-folder") == 0) {
      standIns.folderAnswers.emplace_back(std::nullopt);
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 64;
    }
  }

  EngineTimesFile engineTimes;
  std::optional<zq::e2e::CallTimer> timer;
  if (timings) {
    if (!engineTimes.make()) {
      std::fprintf(stderr, "cannot make the engine times' file\n");
      return 70;
    }
    // The page's process inherits the host's environment.
    ::setenv(zq::e2e::kEngineTimesVariable, engineTimes.path.c_str(), 1);
    options.extensionFolder = ZQ_TIMED_EXTENSION_FOLDER;
    std::FILE* out = timings.get();
    timer.emplace(
        [out](double host, double page, double engine) {
          std::fprintf(out, "%.4f %.4f %.4f\n", host * 1000, page * 1000, engine * 1000);
        },
        engineTimes.times);
  }
  zq::e2e::TestWindowObserver observer(std::move(standIns), timer ? &*timer : nullptr,
                                       engineTimes.folder);
  options.observer = &observer;

  zq::HostConfig config;
  config.url = argv[1];
  config.home = argv[2];
  config.extraOrigins = extraOrigins;
  return zq::runHost(zq::gtkWindowFactory(std::move(options)), config);
}
