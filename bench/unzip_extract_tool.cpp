// Extracts a package with DoUnzip, for the comparison in unzip_bench.sh.
//
//   unzip_extract_tool FOLDER FILENAME [--memory | --turns]
//
// Extracts FOLDER/FILENAME into FOLDER by the package naming rules. With
// --memory it prints the resident size before the extraction (the idle size)
// and the peak resident size afterwards, in KiB. With --turns the extraction
// gives turns to a hook, as it does to the window during a page call, and
// the number of turns is printed.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "app/host.h"
#include "app/unzip/do_unzip.h"
#include "core/work_progress.h"

namespace {

// A field of /proc/self/status in KiB, or -1.
long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') {
      return std::stol(line.substr(n + 1));
    }
  }
  return -1;
}

// Stands in for the window: counts the turns it is given.
class CountingTurns final : public zq::WorkProgress {
 public:
  void begin() override {}
  void report(std::uint64_t, std::uint64_t) override { ++turns; }
  void serveWindow() override {}
  void end() override {}
  long turns = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FOLDER FILENAME [--memory | --turns]\n", argv[0]);
    return 2;
  }
  const bool memory = argc > 3 && std::strcmp(argv[3], "--memory") == 0;
  const bool turns = argc > 3 && std::strcmp(argv[3], "--turns") == 0;
  CountingTurns counter;
  zq::WorkProgressInstall install(turns ? &counter : nullptr);
  const long idle = statusKiB("VmRSS");
  zq::Host host;
  host.traceSink = [](const std::string&) {};
  const zq::Error error = zq::DoUnzip(host, std::string(argv[1]) + "/", argv[2]);
  if (error) {
    std::fprintf(stderr, "extraction failed: %s\n", error.text().c_str());
    return 1;
  }
  if (turns) std::printf("turns=%ld\n", counter.turns);
  if (memory) {
    const long peak = statusKiB("VmHWM");
    std::printf("idle_kib=%ld peak_kib=%ld above_idle_kib=%ld\n", idle, peak, peak - idle);
  }
  return 0;
}
