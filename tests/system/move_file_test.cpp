/*
 * Runs DoMoveFile on small trees in scratch folders and compares the error, the traced target and
 * the files left on disk with what is expected. A tree is written as short strings: build() lays
 * it out, move() runs the operation and records its trace, and check() and leftovers() look at the
 * result. All but move() resolve names against R, so R must be set before they are called. A
 * derived fixture repeats the move with the target on a second file system, and a last test calls
 * MoveBetween directly.
 */
#include "app/functions/move_file_op.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/move.h"
#include "test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace zq {
namespace {

namespace fs = std::filesystem;

// Paths in the cases are written in the Windows form below the scratch
// folder R; on Linux every "\" becomes "/".
std::string native(std::string p) {
#ifndef _WIN32
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
#endif
  return p;
}

// One row of WorkedExamples, filled by position, so the order of the fields is the order in the
// table. linuxTrace stays last with a default so that rows can leave it out.
struct MoveCase {
  std::string what;
  std::vector<std::string> fixture;  // "dir\" makes a folder, "file=text" a file
  std::string from;                  // relative to R, or "" for an empty path
  std::string to;
  bool moved;
  std::string trace;               // the target as traced; "" for no trace line
  std::vector<std::string> after;  // "file=text", "dir\" must exist, "!path" must not
  std::string linuxTrace = {};     // where the Linux trace differs beyond separators
};

class MoveFileOp : public ::testing::Test {
 protected:
  // Declared before R, whose initializer reads it.
  test::TempFolder scratch;
  std::string R = scratch.str();
  std::vector<std::string> traces;

  // The application folder, whose journal records the moves: beside the
  // cases' folders.
  std::string appFolder() const {
    // Taken from scratch and not from R, so that the cases that replace R still share one
    // application folder; creating it again when it exists is no error.
    const std::filesystem::path app = scratch.path() / "app";
    std::filesystem::create_directories(app);
    return app.string() + native("\\");
  }

  // An empty name gives an empty path and not R itself. "Store\Alpha.dll" becomes
  // R/Store/Alpha.dll on Linux.
  std::string at(const std::string& rel) const { return rel.empty() ? "" : R + native("\\" + rel); }

  // The first = splits an item, so the text may hold another one but the path may not:
  // "Downloads\Alpha.dll=new" becomes the file Downloads\Alpha.dll with the text new.
  void build(const std::vector<std::string>& fixture) {
    for (const std::string& item : fixture) {
      auto eq = item.find('=');
      if (eq == std::string::npos) {
        fs::create_directories(at(item));
      } else {
        test::putFile(at(item.substr(0, eq)), item.substr(eq + 1));
      }
    }
  }

  void check(const std::vector<std::string>& after, const std::string& what) {
    for (const std::string& item : after) {
      if (item[0] == '!') {
        // symlink_status does not follow links, so a dangling link left at the path still counts
        // as present.
        EXPECT_FALSE(fs::exists(fs::symlink_status(at(item.substr(1))))) << what << ": " << item;
        continue;
      }
      auto eq = item.find('=');
      if (eq == std::string::npos) {
        EXPECT_TRUE(fs::is_directory(at(item))) << what << ": " << item;
      } else {
        EXPECT_EQ(test::fileText(at(item.substr(0, eq))), item.substr(eq + 1))
            << what << ": " << item;
      }
    }
  }

  // Names that a move may have left beside the target.
  std::vector<std::string> leftovers(const std::string& folder) const {
    std::vector<std::string> names;
    // Listing a missing folder or a file would throw, and in one case Store is a file.
    if (!fs::is_directory(at(folder))) return names;
    for (const auto& entry : fs::directory_iterator(at(folder))) {
      std::string name = entry.path().filename().string();
      if (name.find(".aside-") != std::string::npos || name.find(".staged-") != std::string::npos) {
        names.push_back(name);
      }
    }
    return names;
  }

  Error move(const std::string& from, const std::string& to) {
    traces.clear();
    return DoMoveFile(from, to, appFolder(),
                      [this](std::string_view t) { traces.emplace_back(t); });
  }
};

// The trace column also shows how far a failing move came: a target that overlaps its source is
// refused without a trace, while a missing source or a destination that is a file fails after the
// target was traced.
TEST_F(MoveFileOp, WorkedExamples) {
  const std::vector<MoveCase> cases = {
      {"a file into a folder",
       {"Downloads\\Alpha.dll=new", "Store\\"},
       "Downloads\\Alpha.dll",
       "Store",
       true,
       "Store/Alpha.dll",
       {"Store\\Alpha.dll=new", "!Downloads\\Alpha.dll"}},
      {"a folder replaces the old one; a final backslash only changes the trace",
       {"Downloads\\Alpha\\a.txt=new", "Store\\Alpha\\old.txt=old"},
       "Downloads\\Alpha",
       "Store\\",
       true,
       "Store\\/Alpha",
       {"Store\\Alpha\\a.txt=new", "!Store\\Alpha\\old.txt", "!Downloads\\Alpha"},
       "Store/Alpha"},
      {"a trailing separator on the source keeps its name",
       {"Downloads\\Alpha\\a.txt=new"},
       "Downloads\\Alpha\\",
       "Store/",
       true,
       "Store/Alpha",
       {"Store\\Alpha\\a.txt=new", "!Downloads\\Alpha"}},
      {"a missing destination is created with its parents",
       {"Downloads\\Alpha.dll=new"},
       "Downloads\\Alpha.dll",
       "New\\Store",
       true,
       "New\\Store/Alpha.dll",
       {"New\\Store\\Alpha.dll=new"}},
      {"a file replaces a folder",
       {"Downloads\\Alpha=file", "Store\\Alpha\\deep\\x.txt=old"},
       "Downloads\\Alpha",
       "Store",
       true,
       "Store/Alpha",
       {"Store\\Alpha=file"}},
      {"a folder replaces a file",
       {"Downloads\\Alpha\\a.txt=new", "Store\\Alpha=old"},
       "Downloads\\Alpha",
       "Store",
       true,
       "Store/Alpha",
       {"Store\\Alpha\\a.txt=new"}},
      {"the target is the source itself",
       {"Store\\Alpha.dll=keep"},
       "Store\\Alpha.dll",
       "Store",
       false,
       "",
       {"Store\\Alpha.dll=keep"}},
      {"the target holds the source",
       {"Store\\Alpha\\Alpha=inner"},
       "Store\\Alpha\\Alpha",
       "Store",
       false,
       "",
       {"Store\\Alpha\\Alpha=inner"}},
      {"the target lies inside the source; the destination is still created",
       {"Store\\Alpha\\x.txt=keep"},
       "Store\\Alpha",
       "Store\\Alpha\\Sub",
       false,
       "",
       {"Store\\Alpha\\x.txt=keep", "Store\\Alpha\\Sub\\"}},
      {"a source named ..",
       {"Downloads\\x.txt=keep", "Store\\y.txt=keep"},
       "Downloads\\..",
       "Store",
       false,
       "",
       {"Downloads\\x.txt=keep", "Store\\y.txt=keep"}},
      {"a missing source keeps the old target",
       {"Store\\Alpha.dll=old"},
       "Downloads\\Alpha.dll",
       "Store",
       false,
       "Store/Alpha.dll",
       {"Store\\Alpha.dll=old"}},
      {"a destination that is a file",
       {"Downloads\\Alpha.dll=new", "Store=file"},
       "Downloads\\Alpha.dll",
       "Store",
       false,
       "Store/Alpha.dll",
       {"Store=file", "Downloads\\Alpha.dll=new"}},
#ifdef _WIN32
      {"overlap is found without regard to letter case",
       {"Store\\Alpha.dll=keep"},
       "Store\\Alpha.dll",
       "sTORE",
       false,
       "",
       {"Store\\Alpha.dll=keep"}},
#endif
  };
  for (const MoveCase& c : cases) {
    // A folder for each case keeps the files of one from meeting those of another, as the cases
    // reuse the names Downloads and Store.
    test::TempFolder case_folder(scratch.path());
    R = case_folder.str();
    build(c.fixture);
    Error error = move(at(c.from), at(c.to));
    EXPECT_EQ(!error, c.moved) << c.what << ": " << error.text();
    if (c.trace.empty()) {
      EXPECT_TRUE(traces.empty()) << c.what;
    } else {
      // The trace joins destination and name with a / on both systems, so the Windows rows mix
      // separators. For the destination "Store\" Windows expects "Store\/Alpha"; native() would
      // turn that into "Store//Alpha", but Linux traces "Store/Alpha", hence the linuxTrace of
      // that row.
      std::string expected = R + native("\\") +
#ifdef _WIN32
                             c.trace;
#else
                             (c.linuxTrace.empty() ? native(c.trace) : c.linuxTrace);
#endif
      // front() on an empty vector is undefined, so the test stops here instead.
      ASSERT_FALSE(traces.empty()) << c.what;
      EXPECT_EQ(traces.front(), expected) << c.what;
    }
    check(c.after, c.what);
    EXPECT_TRUE(leftovers("Store").empty()) << c.what;
  }
}

// The order matters: the first calls must leave Store uncreated, which is checked before the empty
// source makes it.
TEST_F(MoveFileOp, RefusalsTouchNothing) {
  build({"Downloads\\Alpha.dll=keep"});
  const std::string from = at("Downloads\\Alpha.dll");

  EXPECT_TRUE(move(from, ""));
  // The length is given because a C string would end at the NUL; what the system would read is
  // just the path of Store.
  EXPECT_TRUE(move(from, at("Store") + std::string("\0x", 2)));
  EXPECT_TRUE(move(from + std::string("\0", 1), at("Store")));
  EXPECT_FALSE(fs::exists(at("Store")));
  // An empty source has the name ".": refused after the destination exists.
  EXPECT_TRUE(move("", at("Store")));
  EXPECT_TRUE(fs::is_empty(at("Store")));
  EXPECT_TRUE(traces.empty());
  check({"Downloads\\Alpha.dll=keep"}, "refusals");
}

TEST_F(MoveFileOp, RelativePathsStartAtTheWorkingFolder) {
  build({"Downloads\\Alpha.dll=new"});
  const fs::path before = fs::current_path();
  fs::current_path(R);
  Error error = move(native("Downloads\\Alpha.dll"), "Store");
  // The working folder belongs to the whole process, so it is put back before an ASSERT can leave
  // the test.
  fs::current_path(before);
  ASSERT_FALSE(error) << error.text();
  EXPECT_EQ(traces, std::vector<std::string>{"Store/Alpha.dll"});
  check({"Store\\Alpha.dll=new"}, "relative");
}

// /dev/shm is another file system on most Linux machines; under Wine it is
// a drive of its own (ZQ_SECOND_VOLUME, set by scripts/wine-ctest.sh), since
// Wine shows it on the path Z:\dev\shm as a junction of the user's, which a
// page's path may not pass through.
class MoveAcrossFileSystems : public MoveFileOp {
 protected:
  // A skip here keeps the test body from running, so the tests may use other without asking
  // whether it holds a value.
  void SetUp() override {
#ifdef _WIN32
    const char* shm = std::getenv("ZQ_SECOND_VOLUME");
    if (!shm || !fs::is_directory(shm)) {
      GTEST_SKIP() << "no second volume named in ZQ_SECOND_VOLUME";
    }
#else
    const char* shm = "/dev/shm";
    struct stat a {};
    struct stat b {};
    // Equal device numbers mean one file system, where a move needs no copy and the tests would
    // show nothing.
    if (stat(R.c_str(), &a) != 0 || stat(shm, &b) != 0 || a.st_dev == b.st_dev) {
      GTEST_SKIP() << "no second file system at " << shm;
    }
#endif
    other.emplace(shm);
  }
  std::optional<test::TempFolder> other;
};

TEST_F(MoveAcrossFileSystems, AFileIsCopiedThenTheSourceRemoved) {
  build({"Downloads\\Alpha.dll=new content"});
  const std::string store = other->str() + native("\\Store");
  test::putFile(store + native("\\Alpha.dll"), "old");

  Error error = move(at("Downloads\\Alpha.dll"), store);
  ASSERT_FALSE(error) << error.text();
  EXPECT_EQ(test::fileText(store + native("\\Alpha.dll")), "new content");
  EXPECT_FALSE(fs::exists(at("Downloads\\Alpha.dll")));
  EXPECT_EQ(std::distance(fs::directory_iterator(store), fs::directory_iterator()), 1)
      << "the old file is not left aside";
}

// Unlike a file, a folder is not copied across: the call must fail with the source and the old
// target both whole.
TEST_F(MoveAcrossFileSystems, AFolderDoesNotMoveAndTheOldTargetStays) {
  build({"Downloads\\Alpha\\a.txt=new"});
  const std::string store = other->str() + native("\\Store");
  test::putFile(store + native("\\Alpha\\old.txt"), "old");

  EXPECT_TRUE(move(at("Downloads\\Alpha"), store));
  EXPECT_EQ(test::fileText(store + native("\\Alpha\\old.txt")), "old");
  EXPECT_EQ(test::fileText(at("Downloads\\Alpha\\a.txt")), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(store), fs::directory_iterator()), 1);
}

#ifndef _WIN32
// A copy is a new file, whose mode would otherwise come from its creation and the umask, so the
// source's mode has to be carried over.
TEST_F(MoveAcrossFileSystems, AFileKeepsItsMode) {
  build({"Downloads\\Alpha.dll=x"});
  chmod(at("Downloads\\Alpha.dll").c_str(), 0640);
  const std::string store = other->str() + "/Store";
  ASSERT_FALSE(move(at("Downloads\\Alpha.dll"), store));
  struct stat st {};
  ASSERT_EQ(stat((store + "/Alpha.dll").c_str(), &st), 0);
  // st_mode also holds the file type; the mask drops it, so 0100640 becomes 0640.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}
#endif

// The steps build on each other: the refused move leaves a in place and the failed one leaves b2
// free, so the last move can succeed with a.
TEST(MoveFilePlatform, NeverReplacesAnExistingTarget) {
  test::TempFolder scratch;
  const std::string folder = scratch.path().string();
  test::putFile(folder + "/a", "a");
  test::putFile(folder + "/b", "b");
  MoveBetween folders;
  ASSERT_FALSE(folders.open(folder, folder));
  Error error = folders.moveIn("a", "b");
  EXPECT_TRUE(isTaken(error));
  EXPECT_FALSE(error.isNotFound());
  EXPECT_EQ(test::fileText(folder + "/b"), "b");
  EXPECT_TRUE(folders.moveIn("missing", "b2").isNotFound());
  EXPECT_FALSE(folders.moveIn("a", "b2"));
  EXPECT_EQ(test::fileText(folder + "/b2"), "a");
}

}  // namespace
}  // namespace zq
