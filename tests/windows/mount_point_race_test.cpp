// The attack that share modes do not stop: another thread keeps emptying the
// package's folders while the host extracts into them and writes, and sets a
// mount point on each (to an outside folder) for a moment. The host holds
// those folders and names every item relative to them, so nothing lands
// outside. Wine 8 sets no mount point (FSCTL_SET_REPARSE_POINT answers "not
// supported"), so the race runs on real Windows only and reports itself
// skipped elsewhere; swap_race.sh shows the same under Wine with Unix links.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "../support/zip_builder.h"
#include "app/functions/target_path.h"
#include "app/functions/write_file.h"
#include "app/host.h"
#include "app/unzip/do_unzip.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

// The mount point form of the system's reparse data buffer.
struct MountPoint {
  DWORD tag;
  WORD dataLength;
  WORD reserved;
  WORD substituteOffset;
  WORD substituteLength;
  WORD printOffset;
  WORD printLength;
  wchar_t names[1024];
};

HANDLE openForReparse(const fs::path& folder) {
  return CreateFileW(folder.wstring().c_str(), GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Turns the empty `folder` into a mount point to `target`.
bool setMountPoint(const fs::path& folder, const fs::path& target) {
  const std::wstring substitute = L"\\??\\" + target.wstring() + L"\\";
  const std::wstring print = target.wstring();
  MountPoint mp{};
  mp.tag = IO_REPARSE_TAG_MOUNT_POINT;
  mp.substituteLength = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  mp.printOffset = static_cast<WORD>(mp.substituteLength + sizeof(wchar_t));
  mp.printLength = static_cast<WORD>(print.size() * sizeof(wchar_t));
  substitute.copy(mp.names, substitute.size());
  print.copy(mp.names + substitute.size() + 1, print.size());
  mp.dataLength = static_cast<WORD>(8 + mp.printOffset + mp.printLength + sizeof(wchar_t));
  const HANDLE h = openForReparse(folder);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD got = 0;
  const bool ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &mp, 8 + mp.dataLength, nullptr, 0,
                                  &got, nullptr) != 0;
  CloseHandle(h);
  return ok;
}

void removeMountPoint(const fs::path& folder) {
  struct {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
  } header{IO_REPARSE_TAG_MOUNT_POINT, 0, 0};
  const HANDLE h = openForReparse(folder);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD got = 0;
  DeviceIoControl(h, FSCTL_DELETE_REPARSE_POINT, &header, sizeof header, nullptr, 0, &got, nullptr);
  CloseHandle(h);
}

std::map<std::string, std::string> contents(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    out[fs::relative(item.path(), root).string()] =
        item.is_directory() ? std::string("/") : std::to_string(item.file_size());
  }
  return out;
}

TEST(MountPointRace, NothingLandsOutsideAHeldFolder) {
  const fs::path root =
      fs::temp_directory_path() / ("zq-mount-" + std::to_string(GetCurrentProcessId()));
  const fs::path app = root / "app";
  const fs::path outside = root / "outside";
  fs::create_directories(app / "probe");
  fs::create_directories(outside / "d00");
  std::ofstream(outside / "victim.txt") << "outside";
  if (!setMountPoint(app / "probe", outside)) {
    const DWORD code = GetLastError();
    fs::remove_all(root);
    GTEST_SKIP() << "this system sets no mount point (FSCTL_SET_REPARSE_POINT failed with " << code
                 << "; Wine answers \"not supported\"); real Windows runs this race";
  }
  removeMountPoint(app / "probe");
  const auto before = contents(outside);

  test::ZipBuilder b;
  for (int d = 0; d < 40; ++d) {
    for (int f = 0; f < 20; ++f) {
      test::ZipItem it;
      it.name = "d" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "/" + std::to_string(f) +
                ".txt";
      it.data = std::string(4000, 'x');
      b.add(it);
    }
  }
  std::ofstream(app / "pkg.zip", std::ios::binary) << b.build();

  std::atomic<bool> done{false};
  std::thread attacker([&] {
    while (!done) {
      for (int d = 0; d < 40 && !done; ++d) {
        const fs::path folder =
            app / "pkg" / ("d" + std::string(d < 10 ? "0" : "") + std::to_string(d));
        std::error_code ec;
        for (const auto& item : fs::directory_iterator(folder, ec)) fs::remove(item.path(), ec);
        if (setMountPoint(folder, outside)) {
          Sleep(1);
          removeMountPoint(folder);
        }
      }
    }
  });
  Host host;
  host.traceSink = [](const std::string&) {};
  const std::string folder = app.string() + "\\";
  // Whatever it answers: the test looks only at what lands outside.
  ignoreFailure(DoUnzip(host, folder, "pkg.zip"));
  for (int d = 0; d < 40; ++d) {
    PathBelow target;
    if (resolveTarget(folder,
                      "pkg\\d" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "\\w.txt",
                      target)
            .ok()) {
      // Whatever it answers, as for the extraction.
      ignoreFailure(DoWriteText(folder, target, "written"));
    }
  }
  done = true;
  attacker.join();
  EXPECT_EQ(contents(outside), before);
  fs::remove_all(root);
}

}  // namespace
}  // namespace zq
