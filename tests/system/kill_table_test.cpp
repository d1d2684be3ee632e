// The host killed at chosen steps of a replacement, then started again: every
// target is its old or its new version, whole, and nothing set aside or
// staged stays anywhere. A step observer (the product installs none) stops
// the process where it is told.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../support/zip_builder.h"
#include "app/functions/move_file_op.h"
#include "app/functions/work_journal.h"
#include "app/functions/write_file.h"
#include "app/host.h"
#include "app/unzip/do_unzip.h"
#include "platform/step_observer.h"
#include "test_support.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

class KillAt final : public platform::StepObserver {
 public:
  KillAt(std::string step, int nth) : step_(std::move(step)), left_(nth) {}
  void reached(std::string_view step) override {
    if (step == step_ && --left_ == 0) ::kill(::getpid(), SIGKILL);
  }

 private:
  std::string step_;
  int left_;
};

// Runs `work` in a child process that is killed at the `nth` time it reaches
// `step`; true when it died there.
bool killedAt(const std::string& step, int nth, const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    static KillAt observer(step, nth);
    platform::stepObserver = &observer;
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Every item below `folder` (relative paths), links not followed.
std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> out;
  if (!fs::exists(folder)) return out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string rel = fs::relative(e.path(), folder).string();
    out[rel] = e.is_regular_file() ? test::fileText(e.path()) : std::string("<folder>");
  }
  return out;
}

std::map<std::string, std::string> filesIn(const std::string& prefix, int count, char fill,
                                           std::size_t size) {
  std::map<std::string, std::string> files;
  for (int i = 0; i < count; ++i) {
    files[prefix + std::to_string(i) + ".txt"] = std::string(size + i, fill);
  }
  return files;
}

void putAll(const fs::path& folder, const std::map<std::string, std::string>& files) {
  for (const auto& [name, bytes] : files) test::putFile(folder / name, bytes);
}

std::map<std::string, std::string> withFolders(std::map<std::string, std::string> files) {
  std::map<std::string, std::string> out = files;
  for (const auto& [name, bytes] : files) {
    for (fs::path p = fs::path(name).parent_path(); !p.empty(); p = p.parent_path()) {
      out[p.string()] = "<folder>";
    }
  }
  return out;
}

// One operation of the table: the state it starts from, the operation, and
// the two states that may stand after a kill and a start (old and new).
struct Scene {
  fs::path root;
  fs::path app;    // the application folder
  fs::path other;  // the source's folder: on another volume, or beside the app
  std::string appFolder() const { return app.string() + "/"; }
};

struct Operation {
  const char* what;
  bool acrossVolumes;
  std::function<void(const Scene&)> setUp;
  std::function<void(const Scene&)> run;
  // What the application folder and the source's folder hold, before and
  // after the operation.
  std::function<std::map<std::string, std::string>(const Scene&, bool done)> appHolds;
  std::function<std::map<std::string, std::string>(const Scene&, bool done)> otherHolds;
};

const std::string kOldBig(3 << 20, 'o');
const std::string kNewBig(3 << 20, 'n');

std::vector<Operation> operations() {
  const auto none = [](const Scene&, bool) { return std::map<std::string, std::string>{}; };
  const auto moveFile = [](bool across) {
    return Operation{
        across ? "move of a file to another volume" : "move of a file on one volume", across,
        [](const Scene& s) {
          test::putFile(s.app / "Store" / "m.bin", kOldBig);
          test::putFile(s.other / "m.bin", kNewBig);
        },
        [](const Scene& s) {
          ignoreFailure(DoMoveFile((s.other / "m.bin").string(), (s.app / "Store").string(),
                                   s.appFolder(), {}));
        },
        [](const Scene&, bool done) {
          return std::map<std::string, std::string>{{"Store", "<folder>"},
                                                    {"Store/m.bin", done ? kNewBig : kOldBig}};
        },
        [](const Scene&, bool done) {
          return done ? std::map<std::string, std::string>{}
                      : std::map<std::string, std::string>{{"m.bin", kNewBig}};
        }};
  };
  const auto oldTree = filesIn("f", 300, 'o', 100);
  const auto newTree = filesIn("f", 200, 'n', 100);
  const auto prefixed = [](const std::string& prefix, const std::map<std::string, std::string>& m) {
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : m) out[prefix + k] = v;
    return out;
  };
  std::vector<Operation> ops;
  ops.push_back({"write over a file", false,
                 [](const Scene& s) { test::putFile(s.app / "d" / "t.bin", kOldBig); },
                 [](const Scene& s) {
                   ignoreFailure(
                       DoWriteText(s.appFolder(), (s.app / "d" / "t.bin").string(), kNewBig));
                 },
                 [](const Scene&, bool done) {
                   return std::map<std::string, std::string>{
                       {"d", "<folder>"}, {"d/t.bin", done ? kNewBig : kOldBig}};
                 },
                 none});
  ops.push_back(moveFile(false));
  ops.push_back(moveFile(true));
  ops.push_back({"move of a folder over a folder", false,
                 [=](const Scene& s) {
                   putAll(s.app / "Store" / "mdir", oldTree);
                   putAll(s.other / "mdir", newTree);
                 },
                 [](const Scene& s) {
                   ignoreFailure(DoMoveFile((s.other / "mdir").string(),
                                            (s.app / "Store").string(), s.appFolder(), {}));
                 },
                 [=](const Scene&, bool done) {
                   return withFolders(prefixed("Store/mdir/", done ? newTree : oldTree));
                 },
                 [=](const Scene&, bool done) {
                   return done ? std::map<std::string, std::string>{}
                               : withFolders(prefixed("mdir/", newTree));
                 }});
  const auto oldFiles = filesIn("e", 40, 'o', 20000);
  const auto newFiles = filesIn("e", 40, 'n', 20000);
  ops.push_back({"extraction over an earlier one", false,
                 [=](const Scene& s) {
                   putAll(s.app / "Alpha", oldFiles);
                   test::ZipBuilder b;
                   for (const auto& [name, bytes] : newFiles) b.file("demo/" + name, bytes);
                   test::putFile(s.app / "Alpha.zip", b.build());
                 },
                 [](const Scene& s) {
                   Host host;
                   host.traceSink = [](const std::string&) {};
                   ignoreFailure(DoUnzip(host, s.appFolder(), "Alpha.zip"));
                 },
                 // Entries are put in place one by one: each file is checked
                 // on its own below.
                 nullptr, none});
  return ops;
}

struct Kill {
  const char* step;
  int nth;
};

// Which steps each operation passes, and how often before the kill.
std::vector<Kill> killsOf(const Operation& op) {
  const std::string what = op.what;
  if (what.rfind("write", 0) == 0) return {{"staged", 1}};
  if (what.rfind("extraction", 0) == 0) return {{"entry put in place", 1}, {"entry put in place", 25}};
  std::vector<Kill> kills = {{"journal staged", 1}, {"set aside", 1}, {"moved", 1}};
  if (op.acrossVolumes) {
    kills.push_back({"copying", 2});
    kills.push_back({"journal staged", 2});
    kills.push_back({"staged whole", 1});
    kills.push_back({"renamed in", 1});
  }
  return kills;
}

// Whether `now` is, item by item, `before` or `after` where each item may
// be either (an extraction) or as a whole (`whole`).
void expectOldOrNew(const std::map<std::string, std::string>& now,
                    const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after, const std::string& where) {
  if (now == before || now == after) return;
  ADD_FAILURE() << where << " is neither the old state nor the new one (" << now.size()
                << " items)";
  for (const auto& [name, bytes] : now) {
    const auto b = before.find(name);
    const auto a = after.find(name);
    if ((b == before.end() || b->second != bytes) && (a == after.end() || a->second != bytes)) {
      ADD_FAILURE() << "  " << name << " (" << bytes.size() << " bytes)";
    }
  }
}

class KillTable : public ::testing::Test {
 protected:
  Scene scene(bool acrossVolumes) {
    Scene s;
    s.root = scratch_.path();
    s.app = s.root / "app";
    fs::create_directories(s.app);
    if (acrossVolumes) {
      shm_.emplace(fs::path("/dev/shm"));
      s.other = shm_->path();
    } else {
      s.other = s.root / "downloads";
      fs::create_directories(s.other);
    }
    return s;
  }
  test::TempFolder scratch_;
  std::optional<test::TempFolder> shm_;
};

TEST_F(KillTable, EveryStepThenAStartLeavesOldOrNewAndNothingBehind) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm for a second volume";
  for (const Operation& op : operations()) {
    for (const Kill& kill : killsOf(op)) {
      SCOPED_TRACE(std::string(op.what) + ", killed at \"" + kill.step + "\" #" +
                   std::to_string(kill.nth));
      test::TempFolder caseRoot;
      test::TempFolder shm(fs::path("/dev/shm"));
      Scene s;
      s.root = caseRoot.path();
      s.app = s.root / "app";
      fs::create_directories(s.app);
      s.other = op.acrossVolumes ? shm.path() : s.root / "downloads";
      fs::create_directories(s.other);
      op.setUp(s);
      const auto appBefore = contents(s.app);
      ASSERT_TRUE(killedAt(kill.step, kill.nth, [&] { op.run(s); })) << "the step was not reached";

      recoverAtStart(s.appFolder(), {});
      auto appNow = contents(s.app);
      if (op.appHolds) {
        expectOldOrNew(appNow, op.appHolds(s, false), op.appHolds(s, true), "the application folder");
        // The source is where the target is not.
        const bool done = appNow == op.appHolds(s, true);
        EXPECT_EQ(contents(s.other), op.otherHolds(s, done)) << "the source's folder";
      } else {
        // An extraction: each file is old or new, whole; nothing staged.
        for (const auto& [name, bytes] : appBefore) {
          EXPECT_TRUE(appNow.count(name)) << name << " is gone";
        }
        for (const auto& [name, bytes] : appNow) {
          const auto old = appBefore.find(name);
          const bool isOld = old != appBefore.end() && old->second == bytes;
          const bool isNew = bytes.size() >= 20000 && bytes == std::string(bytes.size(), 'n');
          EXPECT_TRUE(isOld || isNew) << name;
        }
      }
      // A second start finds nothing left to do.
      recoverAtStart(s.appFolder(), {});
      EXPECT_EQ(contents(s.app), appNow);
      EXPECT_FALSE(fs::exists(s.app / ".zq-journal"));
    }
  }
}

// A small file system of its own, mounted for one test where the test may
// mount one (as the superuser).
class SmallVolume {
 public:
  explicit SmallVolume(const fs::path& at, const char* size) : at_(at) {
    fs::create_directories(at_);
    const std::string options = std::string("size=") + size;
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallVolume() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_ = false;
};

TEST_F(KillTable, AFullDiskFailsEachOperationAndKeepsItsOldTarget) {
  const Scene s = scene(true);
  SmallVolume volume(s.app, "1m");
  if (!volume.mounted()) GTEST_SKIP() << "no small file system could be mounted (needs the superuser)";
  const std::string big(2 << 20, 'n');
  test::putFile(s.app / "d" / "t.bin", "old write");
  test::putFile(s.app / "Store" / "m.bin", "old move");
  test::putFile(s.app / "Alpha" / "a.txt", "old a");
  test::putFile(s.app / "Alpha" / "b.txt", "old b");
  test::putFile(s.app / "Alpha.zip", test::ZipBuilder()
                                         .file("demo/a.txt", "new a")
                                         .file("demo/b.txt", big)
                                         .build());
  test::putFile(s.other / "m.bin", big);
  const auto before = contents(s.app);

  EXPECT_TRUE(DoWriteText(s.appFolder(), (s.app / "d" / "t.bin").string(), big));
  EXPECT_TRUE(DoMoveFile((s.other / "m.bin").string(), (s.app / "Store").string(), s.appFolder(),
                         {}));
  EXPECT_EQ(test::fileText(s.other / "m.bin"), big) << "the source stays";
  Host host;
  host.traceSink = [](const std::string&) {};
  EXPECT_TRUE(DoUnzip(host, s.appFolder(), "Alpha.zip"));

  auto after = before;
  after["Alpha/a.txt"] = "new a";  // earlier entries stay extracted
  EXPECT_EQ(contents(s.app), after);
}

}  // namespace
}  // namespace zq

#endif
