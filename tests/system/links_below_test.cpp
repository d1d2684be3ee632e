// Writes and extraction never pass through a symbolic link below the
// application folder, whichever way the path is resolved; the folder itself
// and the path above it may be links here. The Windows counterpart, with
// links that Wine shows as links, is tests/windows/links_below_test.cpp.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../support/zip_builder.h"
#include "app/functions/target_path.h"
#include "app/functions/write_file.h"
#include "app/host.h"
#include "app/unzip/do_unzip.h"
#include "platform/folder_below.h"
#include "platform/posix/resolve_below.h"
#include "test_support.h"

namespace zq {
namespace {

namespace fs = std::filesystem;
using test::ZipItem;

// Everything below `root`, links not followed: a file by its content, a link
// by where it leads, a folder by "/".
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      out[rel] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[rel] = "/";
    } else {
      out[rel] = test::fileText(it->path());
    }
  }
  return out;
}

// One placement of links. Paths are relative to the scratch root, which
// holds "app" (the application folder, unless `folder` says otherwise) with
// app/pkg/real.txt and app/pkg/realdir/, and "outside" with files that no
// row may change.
struct Row {
  const char* what;
  std::vector<std::pair<std::string, std::string>> links;  // link -> where it leads
  std::string folder;     // the application folder as the host names it
  std::string writeName;  // the page's file name for a write
  bool writeRefused;
  ZipItem entry;       // the package's one entry (package "pkg")
  bool unzipRefused;   // stops with "illegal file path"
  std::string landed;  // after an accepted extraction: a file (its content) or folder ("/")
};

ZipItem file(std::string name) {
  ZipItem it;
  it.name = std::move(name);
  it.data = "extracted";
  return it;
}
ZipItem folder(std::string name) {
  ZipItem it;
  it.name = std::move(name);
  it.attributes = test::kUnixFolder;
  return it;
}

std::vector<Row> rows() {
  return {
      {"folder element leads outside",
       {{"app/pkg/evil", "../../outside"}},
       "app",
       "pkg/evil/victim.txt",
       true,
       file("evil/victim.txt"),
       true,
       ""},
      {"folder element by absolute link",
       {{"app/pkg/evil", "@/outside"}},
       "app",
       "pkg/evil/sub/deep.txt",
       true,
       folder("evil/sub/"),
       true,
       ""},
      {"deeper folder element",
       {{"app/pkg/realdir/down", "../../../outside"}},
       "app",
       "pkg/realdir/down/new.txt",
       true,
       file("realdir/down/new.txt"),
       true,
       ""},
      {"folder element stays inside",
       {{"app/pkg/alias", "realdir"}},
       "app",
       "pkg/alias/new.txt",
       true,
       file("alias/new.txt"),
       true,
       ""},
      {"last element, link to a file outside",
       {{"app/pkg/victim.txt", "../../outside/victim.txt"}},
       "app",
       "pkg/victim.txt",
       true,
       file("victim.txt"),
       false,
       "app/pkg/victim.txt"},
      {"last element, dangling link",
       {{"app/pkg/new.txt", "../../outside/created.txt"}},
       "app",
       "pkg/new.txt",
       true,
       file("new.txt"),
       false,
       "app/pkg/new.txt"},
      {"last element, link to a file inside",
       {{"app/pkg/alias.txt", "real.txt"}},
       "app",
       "pkg/alias.txt",
       true,
       file("alias.txt"),
       false,
       "app/pkg/alias.txt"},
      {"last element, link to a folder outside",
       {{"app/pkg/data", "../../outside"}},
       "app",
       "pkg/data",
       true,
       folder("data/"),
       false,
       "app/pkg/data"},
      {"link inside a folder that extraction replaces",
       {{"app/pkg/realdir/out", "../../../outside"}},
       "app",
       "pkg/realdir/out/victim.txt",
       true,
       folder("realdir/"),
       false,
       "app/pkg/realdir"},
      {"the folder itself is a link",
       {{"home", "app"}},
       "home",
       "pkg/real.txt",
       false,
       file("x.txt"),
       false,
       "app/pkg/x.txt"},
      {"a folder above the folder is a link",
       {{"above", "."}},
       "above/app",
       "pkg/new.txt",
       false,
       file("realdir/x.txt"),
       false,
       "app/pkg/realdir/x.txt"},
  };
}

// A scratch root laid out for one row.
struct Scene {
  explicit Scene(const Row& row) {
    const fs::path r = root.path();
    test::putFile(r / "outside" / "victim.txt", "untouched");
    test::putFile(r / "outside" / "sub" / "deep.txt", "untouched too");
    test::putFile(r / "app" / "pkg" / "real.txt", "inside");
    fs::create_directories(r / "app" / "pkg" / "realdir");
    for (const auto& [link, to] : row.links) {
      const std::string target = to.rfind("@/", 0) == 0 ? (r / to.substr(2)).string() : to;
      fs::create_symlink(target, r / link);
    }
    folderPath = (r / row.folder).string() + "/";
  }
  test::TempFolder root;
  std::string folderPath;  // as the service passes it: with a final separator
};

bool kernelResolves() {
  errno = 0;
  // An invalid call: the kernel that knows openat2 answers anything but ENOSYS.
  ::syscall(SYS_openat2, -1, "", nullptr, 0);
  return errno != ENOSYS;
}

class LinksBelow : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!GetParam() && !kernelResolves()) GTEST_SKIP() << "this kernel has no openat2";
    posix::forceElementWalk(GetParam());
  }
  void TearDown() override { posix::forceElementWalk(false); }
};

TEST_P(LinksBelow, WritesRefuseEveryLinkBelowTheFolder) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.what);
    Scene scene(row);
    const auto before = snapshot(scene.root.path());
    PathBelow target;
    ASSERT_FALSE(resolveTarget(scene.folderPath, row.writeName, target));
    const Error e = DoWriteText(scene.folderPath, target, "written");
    if (row.writeRefused) {
      EXPECT_TRUE(platform::isRefusal(e)) << e.text();
      EXPECT_EQ(snapshot(scene.root.path()), before) << "a refused write changes nothing";
    } else {
      ASSERT_FALSE(e) << e.text();
      EXPECT_EQ(test::fileText(target.text()), "written");
    }
    // Nothing outside the folder ever changes.
    EXPECT_EQ(snapshot(scene.root.path() / "outside"),
              (std::map<std::string, std::string>{
                  {"victim.txt", "untouched"}, {"sub", "/"}, {"sub/deep.txt", "untouched too"}}));
  }
}

TEST_P(LinksBelow, ExtractionStopsAtALinkOnTheWayAndRemovesOneAtTheTarget) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.what);
    Scene scene(row);
    const fs::path r = scene.root.path();
    test::ZipBuilder b;
    b.add(row.entry);
    test::putFile(r / "app" / "pkg.zip", b.build());
    const auto before = snapshot(r);

    Host host;
    host.traceSink = [](const std::string&) {};
    const Error e = DoUnzip(host, scene.folderPath, "pkg.zip");
    if (row.unzipRefused) {
      std::string entryTarget = scene.folderPath + "pkg/" + row.entry.name;
      if (entryTarget.back() == '/') entryTarget.pop_back();
      EXPECT_EQ(e.text(), entryTarget + ": illegal file path");
      EXPECT_EQ(snapshot(r), before) << "a refused entry changes nothing";
    } else {
      ASSERT_FALSE(e) << e.text();
      const fs::path landed = r / row.landed;
      // A link at the target was removed itself and replaced.
      EXPECT_FALSE(fs::is_symlink(landed));
      if (row.entry.name.back() == '/') {
        EXPECT_TRUE(fs::is_directory(landed));
        EXPECT_TRUE(fs::is_empty(landed));
      } else {
        EXPECT_EQ(test::fileText(landed), "extracted");
      }
    }
    EXPECT_EQ(test::fileText(r / "app" / "pkg" / "real.txt"), "inside");
    EXPECT_EQ(snapshot(r / "outside"),
              (std::map<std::string, std::string>{
                  {"victim.txt", "untouched"}, {"sub", "/"}, {"sub/deep.txt", "untouched too"}}));
  }
}

// The folder operations themselves, for a caller that stages and commits
// entries on its own: removal takes a link itself at any depth, and nothing
// is created, removed or renamed through a link on the way.
TEST_P(LinksBelow, FolderOperationsNeverFollowALink) {
  test::TempFolder root;
  const fs::path r = root.path();
  test::putFile(r / "outside" / "victim.txt", "untouched");
  test::putFile(r / "app" / "tree" / "file.txt", "x");
  fs::create_directories(r / "app" / "tree" / "locked");
  fs::create_symlink("../../../outside", r / "app" / "tree" / "locked" / "out");
  fs::permissions(r / "app" / "tree" / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  fs::create_symlink("../outside", r / "app" / "way");
  test::putFile(r / "app" / "staged.txt", "staged");
  const std::string app = (r / "app").string();

  platform::FolderBelow below;
  ASSERT_FALSE(below.open(app + "/"));
  const auto at = [&app](const std::string& rel) { return test::placed(app + "/", rel); };
  enum class Outcome { Done, Refused, Failed };
  struct Case {
    const char* what;
    Error error;
    Outcome expected;
  };
  const Case cases[] = {
      {"make folders through a link", below.makeFolders(at("way/new/deeper"), 0755),
       Outcome::Refused},
      {"remove through a link", below.removeAll(at("way/victim.txt")), Outcome::Refused},
      {"flush through a link", below.syncFileData(at("way/victim.txt")), Outcome::Refused},
      {"flush a file below the folder", below.syncFileData(at("staged.txt")), Outcome::Done},
      {"rename to a name through a link", below.rename(at("staged.txt"), at("way/x")),
       Outcome::Refused},
      {"rename from a name through a link", below.rename(at("way/victim.txt"), at("y")),
       Outcome::Refused},
      {"rename to a free name through a link", below.renameIfFree(at("staged.txt"), at("way/x")),
       Outcome::Refused},
      {"rename to the name of a link", below.renameIfFree(at("staged.txt"), at("way")),
       Outcome::Failed},
      {"a path placed below no folder", below.removeAll(test::placed(app + "/", "../outside")),
       Outcome::Refused},
      {"a path placed below another folder",
       below.removeAll(test::placed((r / "outside").string(), "victim.txt")), Outcome::Refused},
      {"remove a tree holding a link in a locked folder", below.removeAll(at("tree")),
       Outcome::Done},
      {"remove a link to a folder", below.removeAll(at("way")), Outcome::Done},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::isRefusal(c.error), c.expected == Outcome::Refused) << c.error.text();
    EXPECT_EQ(static_cast<bool>(c.error), c.expected != Outcome::Done) << c.error.text();
  }
  EXPECT_EQ(snapshot(r), (std::map<std::string, std::string>{{"outside", "/"},
                                                             {"outside/victim.txt", "untouched"},
                                                             {"app", "/"},
                                                             {"app/staged.txt", "staged"}}));
}

// The look at what stands at a target, before extraction puts a file there,
// takes a link there itself and follows none on the way.
TEST_P(LinksBelow, TheLookAtATargetFollowsNoLink) {
  test::TempFolder root;
  const fs::path r = root.path();
  test::putFile(r / "outside" / "victim.txt", "untouched");
  test::putFile(r / "app" / "file.txt", "x");
  fs::create_directories(r / "app" / "folder");
  fs::create_symlink("../outside", r / "app" / "way");
  fs::create_symlink("../outside/victim.txt", r / "app" / "file-link");
  const std::string app = (r / "app").string();

  platform::FolderBelow below;
  ASSERT_FALSE(below.open(app + "/"));
  const auto at = [&app](const std::string& rel) { return test::placed(app + "/", rel); };
  using platform::Occupant;
  const std::pair<PathBelow, Occupant> cases[] = {
      {at("file.txt"), Occupant::kFile},
      {at("folder"), Occupant::kOther},
      {at("none"), Occupant::kNothing},
      {at("none/deeper"), Occupant::kNothing},
      {at("file-link"), Occupant::kOther},
      {at("way"), Occupant::kOther},
      {at("way/victim.txt"), Occupant::kOther},
      {at("file.txt/x"), Occupant::kOther},
      {at("file.txt").parent(), Occupant::kOther},  // the folder itself
      {test::placed((r / "outside").string(), "victim.txt"), Occupant::kOther},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(static_cast<int>(below.occupant(path)), static_cast<int>(expected)) << path.text();
  }
}

INSTANTIATE_TEST_SUITE_P(Resolution, LinksBelow, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ElementWalk" : "Kernel"; });

}  // namespace
}  // namespace zq

#endif
