// The host killed at chosen steps of a replacement, then started again: every
// target is its old or its new version, whole, and nothing set aside or
// staged stays anywhere. A step observer (the product installs none) stops
// the process where it is told: a child made by fork on Linux, this test
// program run again for one operation on Windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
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

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zq {
namespace {

namespace fs = std::filesystem;

constexpr int kKilled = 137;

class KillAt final : public platform::StepObserver {
 public:
  KillAt(std::string step, int nth) : step_(std::move(step)), left_(nth) {}
  void reached(std::string_view step) override {
    if (step != step_ || --left_ != 0) return;
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), kKilled);
#else
    ::kill(::getpid(), SIGKILL);
#endif
  }

 private:
  std::string step_;
  int left_;
};

// Every item below `folder` (relative paths), links not followed.
std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> out;
  if (!fs::exists(folder)) return out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string rel = e.path().lexically_relative(folder).generic_string();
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
      out[p.generic_string()] = "<folder>";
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
  std::string appFolder() const {
    return app.string() + std::string(1, fs::path::preferred_separator);
  }
};

// Extracts the scene's package, as the page would, whatever the outcome.
void extractAlpha(const Scene& s) {
  Host host;
  host.traceSink = [](const std::string&) {};
  ignoreFailure(DoUnzip(host, s.appFolder(), "Alpha.zip"));
}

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
    return Operation{across ? "move of a file to another volume" : "move of a file on one volume",
                     across,
                     [](const Scene& s) {
                       test::putFile(s.app / "Store" / "m.bin", kOldBig);
                       test::putFile(s.other / "m.bin", kNewBig);
                     },
                     [](const Scene& s) {
                       ignoreFailure(DoMoveFile((s.other / "m.bin").string(),
                                                (s.app / "Store").string(), s.appFolder(), {}));
                     },
                     [](const Scene&, bool done) {
                       return std::map<std::string, std::string>{
                           {"Store", "<folder>"}, {"Store/m.bin", done ? kNewBig : kOldBig}};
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
                       DoWriteText(s.appFolder(), test::placed(s.appFolder(), "d/t.bin"), kNewBig));
                 },
                 [](const Scene&, bool done) {
                   return std::map<std::string, std::string>{{"d", "<folder>"},
                                                             {"d/t.bin", done ? kNewBig : kOldBig}};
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
                   ignoreFailure(DoMoveFile((s.other / "mdir").string(), (s.app / "Store").string(),
                                            s.appFolder(), {}));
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
                 extractAlpha,
                 // Entries are put in place one by one: each file is checked
                 // on its own below.
                 nullptr, none});
  // A file entry where a folder or a link stands: the old item is set aside
  // and goes once the new file stands in its place.
  const auto oldInside = filesIn("o", 30, 'o', 100);
  ops.push_back({"extraction of a file over a folder", false,
                 [=](const Scene& s) {
                   putAll(s.app / "Alpha" / "t", oldInside);
                   test::putFile(s.app / "Alpha.zip",
                                 test::ZipBuilder().file("demo/t", kNewBig).build());
                 },
                 extractAlpha,
                 [=](const Scene& s, bool done) {
                   auto holds = done ? std::map<std::string, std::string>{{"Alpha/t", kNewBig}}
                                     : withFolders(prefixed("Alpha/t/", oldInside));
                   holds["Alpha"] = "<folder>";
                   holds["Alpha.zip"] = test::fileText(s.app / "Alpha.zip");
                   return holds;
                 },
                 none});
  // A folder entry where a file stands: the file is set aside until the
  // new, empty folder stands.
  ops.push_back({"extraction of a folder over a file", false,
                 [](const Scene& s) {
                   test::putFile(s.app / "Alpha" / "t", kOldBig);
                   test::putFile(s.app / "Alpha.zip", test::ZipBuilder().folder("demo/t/").build());
                 },
                 extractAlpha,
                 [](const Scene& s, bool done) {
                   return std::map<std::string, std::string>{
                       {"Alpha", "<folder>"},
                       {"Alpha/t", done ? "<folder>" : kOldBig},
                       {"Alpha.zip", test::fileText(s.app / "Alpha.zip")}};
                 },
                 none});
#ifndef _WIN32
  // Wine makes no link of its own; tests/windows/links_below.sh covers the
  // link at an extraction's target there.
  ops.push_back({"extraction of a file over a link", false,
                 [](const Scene& s) {
                   test::putFile(s.other / "victim.txt", "outside");
                   test::putFile(s.app / "Alpha.zip",
                                 test::ZipBuilder().file("demo/t", kNewBig).build());
                   fs::create_directories(s.app / "Alpha");
                   fs::create_symlink(s.other / "victim.txt", s.app / "Alpha" / "t");
                 },
                 extractAlpha,
                 [](const Scene& s, bool done) {
                   // The link is seen through: it is the old item while it
                   // leads to the victim.
                   return std::map<std::string, std::string>{
                       {"Alpha", "<folder>"},
                       {"Alpha/t", done ? kNewBig : "outside"},
                       {"Alpha.zip", test::fileText(s.app / "Alpha.zip")}};
                 },
                 // What the link leads to stays as it was, whichever stands.
                 [](const Scene&, bool) {
                   return std::map<std::string, std::string>{{"victim.txt", "outside"}};
                 }});
#endif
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
  if (what == "extraction over an earlier one")
    return {{"entry put in place", 1}, {"entry put in place", 25}};
  if (what.rfind("extraction", 0) == 0)
    return {{"journal staged", 1}, {"set aside", 1}, {"entry put in place", 1}};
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

// A folder on another volume than the temporary folder, for the moves
// across volumes; empty where there is none.
fs::path otherVolume() {
#ifdef _WIN32
  // A drive of its own (scripts/wine-ctest.sh maps one to the host's
  // /dev/shm): a Unix mount point seen through Wine's drive Z: looks like a
  // link of the user's, which page-named paths refuse.
  const char* drive = std::getenv("ZQ_SECOND_VOLUME");
  if (!drive) return {};
  const fs::path shm = drive;
#else
  const fs::path shm = "/dev/shm";
#endif
  std::error_code ignored;
  return fs::is_directory(shm, ignored) ? shm : fs::path();
}

Scene sceneIn(const fs::path& root, const fs::path& other) {
  Scene s;
  s.root = root;
  s.app = root / "app";
  s.other = other;
  fs::create_directories(s.app);
  fs::create_directories(s.other);
  return s;
}

// Runs operation `op` of the table in a child process that is killed at the
// `nth` time it reaches `step`; true when it died there.
bool killedAt(const Kill& kill, std::size_t op, const Scene& s) {
#ifdef _WIN32
  const std::vector<std::pair<const char*, std::string>> env = {
      {"ZQ_KILL_STEP", kill.step},
      {"ZQ_KILL_NTH", std::to_string(kill.nth)},
      {"ZQ_KILL_OP", std::to_string(op)},
      {"ZQ_KILL_ROOT", s.root.string()},
      {"ZQ_KILL_OTHER", s.other.string()}};
  std::vector<std::unique_ptr<test::ScopedEnv>> scoped;
  for (const auto& [name, value] : env)
    scoped.push_back(std::make_unique<test::ScopedEnv>(name, value));
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) +
                         L"\" --gtest_also_run_disabled_tests "
                         L"--gtest_filter=KillTable.DISABLED_ChildRunsOneOperation";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &child)) {
    return false;
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return code == static_cast<DWORD>(kKilled);
#else
  const pid_t child = ::fork();
  if (child == 0) {
    static KillAt observer(kill.step, kill.nth);
    platform::stepObserver = &observer;
    operations()[op].run(s);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
#endif
}

#ifdef _WIN32
// The child of killedAt on Windows: the operation and the step come in its
// environment.
TEST(KillTable, DISABLED_ChildRunsOneOperation) {
  const char* step = std::getenv("ZQ_KILL_STEP");
  if (!step) GTEST_SKIP() << "run by KillTable.EveryStep... only";
  static KillAt observer(step, std::atoi(std::getenv("ZQ_KILL_NTH")));
  platform::stepObserver = &observer;
  Scene s;
  s.root = std::getenv("ZQ_KILL_ROOT");
  s.app = s.root / "app";
  s.other = std::getenv("ZQ_KILL_OTHER");
  operations()[std::strtoul(std::getenv("ZQ_KILL_OP"), nullptr, 10)].run(s);
}
#endif

TEST(KillTable, EveryStepThenAStartLeavesOldOrNewAndNothingBehind) {
  const fs::path other = otherVolume();
  const std::vector<Operation> ops = operations();
  for (std::size_t op = 0; op < ops.size(); ++op) {
    if (ops[op].acrossVolumes && other.empty()) {
      std::cout << "passed over: " << ops[op].what << " (no second volume)\n";
      continue;
    }
    for (const Kill& kill : killsOf(ops[op])) {
      SCOPED_TRACE(std::string(ops[op].what) + ", killed at \"" + kill.step + "\" #" +
                   std::to_string(kill.nth));
      test::TempFolder caseRoot;
      std::optional<test::TempFolder> elsewhere;
      if (ops[op].acrossVolumes) elsewhere.emplace(other);
      const Scene s =
          sceneIn(caseRoot.path(), elsewhere ? elsewhere->path() : caseRoot.path() / "downloads");
      ops[op].setUp(s);
      const auto appBefore = contents(s.app);
      ASSERT_TRUE(killedAt(kill, op, s)) << "the step was not reached";

      recoverAtStart(s.appFolder(), {});
      auto appNow = contents(s.app);
      if (ops[op].appHolds) {
        expectOldOrNew(appNow, ops[op].appHolds(s, false), ops[op].appHolds(s, true),
                       "the application folder");
        // The source is where the target is not.
        const bool done = appNow == ops[op].appHolds(s, true);
        EXPECT_EQ(contents(s.other), ops[op].otherHolds(s, done)) << "the source's folder";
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
      WorkJournal journal;
      ASSERT_FALSE(journal.open(s.appFolder()));
      EXPECT_TRUE(journal.empty());
    }
  }
}

#ifdef _WIN32
// The elevated host takes no record of work from the application folder,
// which any program of the user may write: a record put there that names a
// source of the user's choice as moved makes a start remove nothing.
TEST(KillTable, ARecordInTheApplicationFolderIsNoJournal) {
  test::TempFolder root;
  const fs::path app = root.path() / "app";
  const fs::path outside = root.path() / "protected";
  test::putFile(outside / "victim.dll", "keep");
  test::putFile(app / "t.txt", "target");
  journal::Record forged;
  journal::Step step;
  step.id = 1;
  step.targetFolder = app.string() + "\\";
  step.target = "t.txt";
  step.sourceFolder = outside.string() + "\\";
  step.source = "victim.dll";
  step.stagedWhole = true;
  forged.steps.push_back(step);
  test::putFile(app / ".zq-journal", journal::encode(forged));

  recoverAtStart(app.string() + "\\", {});
  EXPECT_TRUE(fs::exists(outside / "victim.dll"));
}
#endif

#ifndef _WIN32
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

TEST(KillTable, AFullDiskFailsEachOperationAndKeepsItsOldTarget) {
  const fs::path other = otherVolume();
  if (other.empty()) GTEST_SKIP() << "no second volume for the source";
  test::TempFolder root;
  test::TempFolder elsewhere(other);
  const Scene s = sceneIn(root.path(), elsewhere.path());
  SmallVolume volume(s.app, "1m");
  if (!volume.mounted())
    GTEST_SKIP() << "no small file system could be mounted (needs the superuser)";
  const std::string big(2 << 20, 'n');
  test::putFile(s.app / "d" / "t.bin", "old write");
  test::putFile(s.app / "Store" / "m.bin", "old move");
  test::putFile(s.app / "Alpha" / "a.txt", "old a");
  test::putFile(s.app / "Alpha" / "b.txt", "old b");
  test::putFile(s.app / "Alpha.zip",
                test::ZipBuilder().file("demo/a.txt", "new a").file("demo/b.txt", big).build());
  test::putFile(s.other / "m.bin", big);
  const auto before = contents(s.app);

  EXPECT_TRUE(DoWriteText(s.appFolder(), test::placed(s.appFolder(), "d/t.bin"), big));
  EXPECT_TRUE(
      DoMoveFile((s.other / "m.bin").string(), (s.app / "Store").string(), s.appFolder(), {}));
  EXPECT_EQ(test::fileText(s.other / "m.bin"), big) << "the source stays";
  Host host;
  host.traceSink = [](const std::string&) {};
  EXPECT_TRUE(DoUnzip(host, s.appFolder(), "Alpha.zip"));

  auto after = before;
  after["Alpha/a.txt"] = "new a";  // earlier entries stay extracted
  EXPECT_EQ(contents(s.app), after);
}

#endif

}  // namespace
}  // namespace zq
