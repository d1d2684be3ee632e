// A whole extraction of any bytes as a package: whatever the archive holds,
// nothing is created, changed or linked outside the application folder, and
// the run ends with a value (no crash, no leak, no hang).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "app/host.h"
#include "app/unzip/do_unzip.h"
#include "fuzz_check.h"

namespace {

namespace fs = std::filesystem;

// A scratch tree for this process: root/app is the application folder and
// root/outside.txt a file that must never change. Memory-backed when the
// machine offers it, since every input writes files.
struct Scratch {
  fs::path root;
  fs::path app;
  Scratch() {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    root = base / ("zq-fuzz-unzip-" + std::to_string(::getpid()));
    app = root / "app";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(app);
    std::ofstream(root / "outside.txt") << "untouched";
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scratch& s = scratch();
  {
    std::ofstream out(s.app / "Alpha.zip", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  zq::Host host;
  host.traceSink = [](const std::string&) {};
  (void)zq::DoUnzip(host, s.app.string() + "/", "Alpha.zip");

  // Only the application folder and the untouched file stand in the root,
  // and nothing below the folder is a link.
  std::error_code ec;
  int items = 0;
  for (const auto& e : fs::directory_iterator(s.root)) {
    ++items;
    FUZZ_CHECK(e.path() == s.app || e.path() == s.root / "outside.txt");
  }
  FUZZ_CHECK(items == 2);
  std::ifstream in(s.root / "outside.txt");
  std::string text;
  std::getline(in, text);
  FUZZ_CHECK(text == "untouched");
  for (auto it = fs::recursive_directory_iterator(s.app); it != fs::recursive_directory_iterator();
       ++it) {
    FUZZ_CHECK(!it->is_symlink());
  }

  for (const auto& e : fs::directory_iterator(s.app)) fs::remove_all(e.path(), ec);
  return 0;
}
