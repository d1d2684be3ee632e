// One binary write as the page makes it: the call message's text, already in
// memory, goes through the bridge's call handling to WriteFile, and the clock
// stops when the file is closed. Prints the seconds taken.
//
//   write_file_run MESSAGE_FILE HOME
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/account_lookup.h"
#include "app/host.h"
#include "app/platform_values.h"
#include "app/sysapi.h"
#include "app/sysapi_binding.h"
#include "bridge/binding.h"
#include "window/headless/headless_window.h"
#include "window/headless/transcript_page.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s MESSAGE_FILE HOME\n", argv[0]);
    return 2;
  }
  std::string message;
  {
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      return 2;
    }
    message.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(message.data(), static_cast<std::streamsize>(message.size()));
  }

  zq::WindowSettings settings;
  settings.url = "https://bench.invalid/";
  zq::HeadlessOptions options;
  std::string last;
  options.onEval = [&last](std::string_view script) {
    if (script.rfind("api.writeFile", 0) == 0) last = script;
  };
  zq::HeadlessWindow w(settings, std::move(options),
                       std::make_unique<zq::TranscriptPage>(std::vector<std::string>{}));
  zq::AccountLookup account{std::string(argv[2])};
  zq::Host host;
  host.appPath = zq::values::kAppPath;
  host.w = &w;
  host.account = &account;
  zq::SysAPI api;
  api.host = &host;
  auto binding = zq::bindRecord(w, "api", std::make_shared<zq::SysApiBindable>(api));

  const auto start = std::chrono::steady_clock::now();
  const bool handled = binding->handle(w, message);
  const auto stop = std::chrono::steady_clock::now();
  if (!handled || last != "api.writeFileOnSuccess()") {
    std::fprintf(stderr, "write failed (handled %d, last callback %s)\n", handled, last.c_str());
    return 1;
  }
  std::printf("%.3f\n", std::chrono::duration<double>(stop - start).count());
  return 0;
}
