// Windows: a file that another program holds open for a moment is waited
// for by replacement, rename and removal; one held for longer fails as
// before, with nothing lost.
#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../support/placed_path.h"
#include "platform/folder_below.h"
#include "platform/fs.h"
#include "platform/move.h"
#include "remove_all.h"

namespace zq {
namespace {

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Holds `path` open without sharing, as a scanner would, until `ms` have
// passed or release() is called, whichever comes first.
class Holder {
 public:
  Holder(const std::string& path, DWORD ms) : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    file_ = CreateFileW(wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    thread_ = std::thread([this, ms] {
      WaitForSingleObject(event_, ms);
      if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
      closed_ = true;
    });
  }
  ~Holder() {
    release();
    CloseHandle(event_);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool holding() const { return file_ != INVALID_HANDLE_VALUE; }
  bool closed() const { return closed_; }
  void release() {
    SetEvent(event_);
    if (thread_.joinable()) thread_.join();
  }

 private:
  HANDLE event_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  std::atomic<bool> closed_{false};
  std::thread thread_;
};

std::string readAll(const std::string& path) {
  std::string out;
  if (Error e = platform::readWholeFile(path, out)) return "<missing>";
  return out;
}

std::vector<std::string> listing(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be listed gives no names, which the comparison shows.
  ignoreFailure(platform::listFolder(folder, names));
  std::sort(names.begin(), names.end());
  return names;
}

struct Operation {
  std::string name;
  // Runs the operation in `folder`, which holds "file" with "old" in it.
  std::function<Error(const std::string& folder)> run;
  // What the folder holds afterwards, by name and content.
  std::vector<std::pair<std::string, std::string>> after;
};

const std::vector<Operation>& operations() {
  static const std::vector<Operation> ops = {
      {"replace",
       [](const std::string& folder) {
         platform::FolderBelow below;
         if (Error e = below.open(folder)) return e;
         platform::StagedFileBelow f;
         if (Error e = f.open(below, test::placed(folder, "file"), 0644)) return e;
         if (Error e = f.write("new", 3)) return e;
         return f.commit();
       },
       {{"file", "new"}}},
      {"rename",
       [](const std::string& folder) {
         MoveBetween folders;
         if (Error e = folders.open(folder, folder)) return e;
         return folders.moveIn("file", "moved");
       },
       {{"moved", "old"}}},
      {"remove",
       [](const std::string& folder) {
         platform::FolderBelow below;
         if (Error e = below.open(folder)) return e;
         return below.removeAll(test::placed(folder, "file"));
       },
       {}},
  };
  return ops;
}

// One operation against "file" held for `holdMs`: an empty text when the
// outcome is the expected one, otherwise what went wrong.
std::string runHeld(const Operation& op, DWORD holdMs, bool expectSuccess) {
  std::random_device random;
  const std::u8string temp = std::filesystem::temp_directory_path().u8string();
  const std::string folder =
      std::string(temp.begin(), temp.end()) + "\\zq-busy-" + std::to_string(random());
  if (Error e = platform::makeFolders(folder, 0755)) return "cannot make " + folder;
  std::string problem;
  {
    platform::FolderBelow below;
    platform::StagedFileBelow f;
    const bool written = below.open(folder).ok() &&
                         f.open(below, test::placed(folder, "file"), 0644).ok() &&
                         f.write("old", 3).ok() && f.commit().ok();
    if (!written) problem = "cannot write the file";
  }
  if (problem.empty()) {
    Holder holder(folder + "\\file", holdMs);
    if (!holder.holding()) problem = "the helper could not open the file";
    const Error e = op.run(folder);
    // Decided before the helper lets go of a long hold: the operation must
    // end while the file is still held.
    const bool closedByThen = holder.closed();
    holder.release();
    if (problem.empty() && expectSuccess) {
      if (e) problem = "failed: " + e.text();
      if (!closedByThen) problem = "succeeded although the file was still held";
      std::vector<std::string> names;
      for (const auto& [name, content] : op.after) {
        names.push_back(name);
        if (readAll(folder + "\\" + name) != content) problem += "; wrong content in " + name;
      }
      if (listing(folder) != names) problem += "; unexpected files in the folder";
    } else if (problem.empty()) {
      if (!e) problem = "succeeded although the file was held throughout";
      if (closedByThen) problem = "waited as long as the file was held";
      if (readAll(folder + "\\file") != "old") problem += "; the file was changed";
      if (listing(folder) != std::vector<std::string>{"file"}) problem += "; files left behind";
    }
  }
  // What stays is a scratch folder in the temporary folder.
  ignoreFailure(test::removeAll(folder));
  return problem;
}

TEST(BusyFile, WaitedForWhenHeldForAMoment) {
  for (const Operation& op : operations()) {
    EXPECT_EQ(runHeld(op, 200, true), "") << op.name;
  }
}

TEST(BusyFile, FailsAsBeforeWhenHeldLongerThanTheWait) {
  // The rows run side by side, each waiting about two seconds in vain.
  std::vector<std::future<std::string>> rows;
  for (const Operation& op : operations()) {
    rows.push_back(std::async(std::launch::async, [&op] { return runHeld(op, 5000, false); }));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].get(), "") << operations()[i].name;
  }
}

}  // namespace
}  // namespace zq

#endif
