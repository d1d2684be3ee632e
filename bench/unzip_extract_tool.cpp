// Extracts a package with DoUnzip, for the comparison in unzip_bench.sh.
//
//   unzip_extract_tool FOLDER FILENAME [--memory]
//
// Extracts FOLDER/FILENAME into FOLDER by the package naming rules. With
// --memory it prints the resident size before the extraction (the idle size)
// and the peak resident size afterwards, in KiB.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "app/host.h"
#include "app/unzip/do_unzip.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FOLDER FILENAME [--memory]\n", argv[0]);
    return 2;
  }
  const bool memory = argc > 3 && std::strcmp(argv[3], "--memory") == 0;
  const long idle = statusKiB("VmRSS");
  zq::Host host;
  host.traceSink = [](const std::string&) {};
  const zq::Error error = zq::DoUnzip(host, std::string(argv[1]) + "/", argv[2]);
  if (error) {
    std::fprintf(stderr, "extraction failed: %s\n", error.text().c_str());
    return 1;
  }
  if (memory) {
    const long peak = statusKiB("VmHWM");
    std::printf("idle_kib=%ld peak_kib=%ld above_idle_kib=%ld\n", idle, peak, peak - idle);
  }
  return 0;
}
