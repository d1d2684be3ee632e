// Long work gives the window its turn through the hook that the window
// installs: every service that may run for seconds begins its work, reports
// its progress and lets the window serve its queue, and ends its work, on success and on failure
// alike, and only through the hook of its own thread.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/zip_builder.h"
#include "app/functions/write_file.h"
#include "app/host.h"
#include "app/unzip/do_unzip.h"
#include "core/work_progress.h"
#include "platform/move.h"
#include "test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace zq {
namespace {

namespace fs = std::filesystem;

// Records every call; a turn at every point.
class Recorder final : public WorkProgress {
 public:
  void begin() override { calls.push_back("begin"); }
  void report(std::uint64_t done, std::uint64_t total) override {
    calls.push_back("report");
    if (total != 0) {
      EXPECT_LE(done, total);
    }
    if (!totals.empty()) {
      EXPECT_EQ(total, totals.back()) << "the total stays";
      EXPECT_GE(done, dones.back()) << "done never goes back";
    }
    dones.push_back(done);
    totals.push_back(total);
  }
  void serveWindow() override { calls.push_back("serve"); }
  void end() override { calls.push_back("end"); }
  std::chrono::steady_clock::duration interval() const override { return every; }

  // begin, at least one turn (a report, then the window served), end, in
  // this order and nothing else.
  void expectOneWork() const {
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.size() % 2, 0u) << "each report is followed by the window's serving";
    EXPECT_EQ(calls.front(), "begin");
    EXPECT_EQ(calls.back(), "end");
    for (std::size_t i = 1; i + 1 < calls.size(); ++i) {
      EXPECT_EQ(calls[i], i % 2 == 1 ? "report" : "serve") << "call " << i;
    }
  }

  std::chrono::steady_clock::duration every{0};
  std::vector<std::string> calls;
  std::vector<std::uint64_t> dones;
  std::vector<std::uint64_t> totals;
};

void put(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

TEST(WorkTurns, GivesTurnsAtMostOncePerIntervalAndPutsThePreviousHookBack) {
  Recorder outer, inner;
  inner.every = std::chrono::hours(1);
  WorkProgressInstall installOuter(&outer);
  {
    WorkProgressInstall installInner(&inner);
    WorkTurns turns;
    for (int i = 0; i < 1000; ++i) turns.reportAndServeWindow(i, 1000);
  }
  EXPECT_EQ(inner.calls, (std::vector<std::string>{"begin", "end"}));
  {
    WorkTurns turns;
    for (int i = 1; i <= 3; ++i) turns.reportAndServeWindow(i, 3);
  }
  EXPECT_EQ(outer.calls, (std::vector<std::string>{"begin", "report", "serve", "report", "serve",
                                                   "report", "serve", "end"}));
  // Another thread has no hook of its own: its work gives no turns.
  std::thread([] {
    WorkTurns turns;
    turns.reportAndServeWindow(1, 1);
  }).join();
  EXPECT_EQ(outer.calls.size(), 8u);
}

TEST(WorkTurns, ExtractionCountsBytesAndEntriesToTheEndAndEndsOnFailure) {
  test::TempFolder scratch;
  const std::string app = scratch.str() + std::string(1, fs::path::preferred_separator);
  const std::string big(3 << 20, 'x');
  put(scratch.path() / "ok.zip", test::ZipBuilder()
                                     .file("a.txt", "alpha")
                                     .folder("sub/")
                                     .file("sub/big.bin", big)
                                     .file("b.txt", "beta")
                                     .build());
  // The third entry leaves the folder: the extraction stops there.
  put(scratch.path() / "bad.zip", test::ZipBuilder()
                                      .file("a.txt", "alpha")
                                      .file("b.txt", "beta")
                                      .file("../../escape.txt", "no")
                                      .file("c.txt", "gamma")
                                      .build());
  Host host;
  host.traceSink = [](const std::string&) {};
  {
    Recorder r;
    WorkProgressInstall install(&r);
    ASSERT_FALSE(DoUnzip(host, app, "ok.zip"));
    r.expectOneWork();
    const std::uint64_t total = 5 + 4 + big.size() + 4;  // bytes and one per entry
    EXPECT_EQ(r.totals.back(), total);
    EXPECT_EQ(r.dones.back(), total);
  }
  {
    Recorder r;
    WorkProgressInstall install(&r);
    EXPECT_TRUE(DoUnzip(host, app, "bad.zip"));
    r.expectOneWork();
    EXPECT_EQ(r.dones.back(), 5u + 4u + 2u) << "the two entries before the failure";
  }
}

TEST(WorkTurns, DataUrlWritesCountDecodedBytesAndEndOnAFaultyPayload) {
  test::TempFolder scratch;
  const std::string folder = scratch.str() + std::string(1, fs::path::preferred_separator);
  // 3 MiB of zero bytes: three of the decoder's pieces.
  const std::string payload((3 << 20) / 3 * 4, 'A');
  {
    Recorder r;
    WorkProgressInstall install(&r);
    ASSERT_FALSE(DoWriteFile(folder, test::placed(folder, "out.bin"), "data:;base64," + payload));
    r.expectOneWork();
    EXPECT_EQ(r.dones.back(), 3u << 20);
    EXPECT_EQ(r.totals.back(), 3u << 20);
    EXPECT_EQ(fs::file_size(scratch.path() / "out.bin"), 3u << 20);
  }
  {
    Recorder r;
    WorkProgressInstall install(&r);
    EXPECT_TRUE(
        DoWriteFile(folder, test::placed(folder, "bad.bin"), "data:;base64," + payload + "*AAA"));
    r.expectOneWork();
    EXPECT_FALSE(fs::exists(scratch.path() / "bad.bin"));
  }
}

#ifndef _WIN32
// A copy to another file system gives turns; a rename within one gives none.
TEST(WorkTurns, MoveToAnotherFileSystemGivesTurnsWhileItCopies) {
  test::TempFolder here;
  std::error_code ec;
  if (!fs::is_directory("/dev/shm", ec)) GTEST_SKIP() << "no second file system at /dev/shm";
  test::TempFolder there("/dev/shm");
  struct stat a {
  }, b{};
  if (::stat(here.str().c_str(), &a) != 0 || ::stat(there.str().c_str(), &b) != 0 ||
      a.st_dev == b.st_dev) {
    GTEST_SKIP() << "/dev/shm is on the same file system as the temporary folder";
  }
  const std::string content(5 << 20, 'm');
  put(here.path() / "file.bin", content);
  put(here.path() / "near.bin", "n");
  {
    Recorder r;
    WorkProgressInstall install(&r);
    MoveBetween folders;
    ASSERT_FALSE(folders.open(here.str(), there.str()));
    // A rename cannot join the two; the copy that takes its place gives turns.
    EXPECT_TRUE(isAcrossVolumes(folders.moveIn("file.bin", "file.bin")));
    ASSERT_FALSE(folders.copyIn("file.bin", "file.bin"));
    r.expectOneWork();
    EXPECT_EQ(r.dones.back(), content.size());
    EXPECT_EQ(r.totals.back(), content.size());
  }
  EXPECT_EQ(fs::file_size(there.path() / "file.bin"), content.size());
  {
    Recorder r;
    WorkProgressInstall install(&r);
    MoveBetween folders;
    ASSERT_FALSE(folders.open(here.str(), here.str()));
    ASSERT_FALSE(folders.moveIn("near.bin", "moved.bin"));
    EXPECT_TRUE(r.calls.empty());
  }
}
#endif

}  // namespace
}  // namespace zq
