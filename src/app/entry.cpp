#include "app/entry.h"

#include <cstdio>
#include <memory>

#include "app/account_lookup.h"
#include "app/functions/get_app_path.h"
#include "app/functions/work_journal.h"
#include "app/handshake.h"
#include "app/host.h"
#include "app/platform_values.h"
#include "app/sysapi.h"
#include "build_config.h"
#include "core/navigation_rule.h"
#include "platform/fs.h"

namespace zq {
namespace {

constexpr const char* kAbortAlert =
    "alert(\"Unable to create application support directory, aborting.\")";

void writeError(const HostConfig& config, const std::string& text) {
  if (config.errorSink) {
    config.errorSink(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

// The fatal report of an aborted start: the reason, then where the host was.
std::string fatalReport(const std::string& reason) {
  return "fatal error: " + reason +
         "\n\nstart-up sequence:\n"
         "  runHost: making the application folder\n"
         "  called from: main\n";
}

// Runs the window's close operation whichever way the entry routine ends.
struct CloseOnExit {
  Window* w;
  ~CloseOnExit() { w->close(); }
};

}  // namespace

int runHost(const WindowFactory& makeWindow, const HostConfig& config) {
  SysAPI api;

  Host host;
  host.appPath = values::kAppPath;
  host.openCmd = values::kOpenCmd;
  if (config.errorSink) host.traceSink = config.errorSink;
  if (config.programFolder) host.programFolder = *config.programFolder;

  api.Version = values::kVersion;
  api.OperativeSystem = values::kOperativeSystem;
  api.host = &host;

  AccountLookup account = config.home ? AccountLookup(*config.home) : AccountLookup();
  host.account = &account;

  WindowSettings settings;
  settings.title = "";
  settings.url = config.url ? *config.url : build::kUrlToLoad;
  settings.width = 800;
  settings.height = 600;
  settings.resizable = false;
  settings.debug = build::kDebug;
  settings.handler = makeHandleRPC(api);
  settings.extraOrigins = config.extraOrigins ? *config.extraOrigins
                                              : NavigationRule::splitOrigins(build::kExtraOrigins);
  // A page of another origin goes where openBrowser would send it.
  settings.openInBrowser = [&api](const std::string& url) { api.OpenBrowser(url); };

  std::string windowError;
  std::unique_ptr<Window> w = makeWindow(settings, windowError);
  if (!w) {
    writeError(config, "zendrik-quarv: cannot create the window: " + windowError + "\n");
    return 3;
  }
  host.w = w.get();
  CloseOnExit closer{w.get()};

  w->setTitle(values::kTitle);

  AppPathResult appFolder = DoGetAppPath(host);
  if (appFolder.error.isNotFound()) {
    if (Error e = platform::makeFolders(appFolder.path, 0755)) {
      w->eval(kAbortAlert);
      w->close();
      writeError(config, fatalReport("can't create " + appFolder.path));
      return 2;
    }
  }
  api.DataPath = appFolder.path;
  // What a killed run left half done is finished or undone before the page
  // can start anything new.
  recoverAtStart(appFolder.path, [&host](std::string_view text) { host.trace(text); });

  w->run();
  return 0;
}

}  // namespace zq
