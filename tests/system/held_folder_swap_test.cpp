// A folder that the host holds is renamed away and a link to an outside
// folder put in its place between the host's check and its next step, as
// another program of the user may do at any moment: every step acts in the
// folder it holds, and nothing outside changes. The Windows build meets the
// same swaps from a Unix process in swap_race.sh.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "../support/zip_builder.h"
#include "app/host.h"
#include "app/unzip/do_unzip.h"
#include "platform/folder_below.h"
#include "platform/move.h"
#include "test_support.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

// A snapshot that tells apart folders ("/"), links ("-> " and their target) and files (their
// bytes). Links are tested first because is_directory follows them; the iterator itself does not
// descend into linked folders.
std::map<std::string, std::string> contents(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    out[rel] = it->is_symlink()     ? "-> " + fs::read_symlink(it->path()).string()
               : it->is_directory() ? std::string("/")
                                    : test::fileText(it->path());
  }
  return out;
}

// The folder `p` goes to `p`.real and a link to `outside` takes its name.
void swapForLink(const fs::path& p, const fs::path& outside) {
  // A handle opened earlier still refers to the folder now named `p`.real, while looking up `p` by
  // name leads to `outside`. The rename must come first to free the name for the link.
  fs::rename(p, p.string() + ".real");
  fs::create_symlink(outside, p);
}

// The name victim.txt exists in the outside folder, in pkg and in dst, each with its own content.
// A step that looked up its folder by path again after the swap would therefore hit the outside
// file, and the comparison would show it.
struct Scene {
  Scene() {
    test::putFile(r / "outside" / "victim.txt", "outside");
    test::putFile(r / "app" / "pkg" / "victim.txt", "inside");
    test::putFile(r / "app" / "src" / "item.txt", "moved");
    fs::create_directories(r / "app" / "dst");
    test::putFile(r / "app" / "dst" / "victim.txt", "old");
  }
  std::string at(const std::string& rel) const { return (r / rel).string(); }
  test::TempFolder root;
  fs::path r = root.path();
};

TEST(HeldFolderSwap, EveryStepActsInTheFolderItHolds) {
  struct Case {
    const char* what;
    // Holds what it needs, swaps (through `swap`) and takes its next step.
    std::function<void(Scene&, const std::function<void(const std::string&)>& swap)> run;
    std::map<std::string, std::string> inside;  // what the swapped folder then holds
  };
  const Case cases[] = {
      {"a staged write commits into the folder it opened in",
       [](Scene& s, const auto& swap) {
         // The staged file is opened before the swap and committed after it, so the commit must
         // replace victim.txt in the held pkg folder, not in whatever app/pkg names by then.
         platform::FolderBelow below;
         ASSERT_FALSE(below.open(s.at("app/")));
         platform::StagedFileBelow file;
         ASSERT_FALSE(file.open(below, test::placed(s.at("app/"), "pkg/victim.txt"), 0644));
         ASSERT_FALSE(file.write("written", 7));
         swap("app/pkg");
         EXPECT_FALSE(file.commit());
       },
       {{"victim.txt", "written"}}},
      {"the host's own folder takes new files itself",
       [](Scene& s, const auto& swap) {
         platform::FolderBelow below, own;
         ASSERT_FALSE(below.open(s.at("app/")));
         ASSERT_FALSE(below.makeOwnFolder(test::placed(s.at("app/"), "own"), own));
         // Exactly owner_all, so neither the group nor others have any access to the host's own
         // folder.
         EXPECT_EQ(fs::status(s.at("app/own")).permissions() & fs::perms::all,
                   fs::perms::owner_all);
         swap("app/own");
         platform::NewFile file;
         // The placed path still says own/victim.txt, which by name now leads outside; the file
         // must be created through the held `own` instead.
         ASSERT_FALSE(own.createFile(test::placed(s.at("app/"), "own/victim.txt"), 0600, file));
         ASSERT_FALSE(file.write("staged", 6));
         EXPECT_FALSE(file.close());
       },
       {{"victim.txt", "staged"}}},
      {"a move lands in the target folder it holds",
       [](Scene& s, const auto& swap) {
         MoveBetween between;
         ASSERT_FALSE(between.open(s.at("app/src"), s.at("app/dst/")));
         swap("app/dst");
         // The three steps of a replacement, all after the swap: the old file goes aside, the new
         // one takes its name, and the one set aside is removed. The target then holds only
         // victim.txt with "moved".
         EXPECT_FALSE(between.renameInTarget("victim.txt", ".victim.txt.aside"));
         EXPECT_FALSE(between.moveIn("item.txt", "victim.txt"));
         EXPECT_FALSE(between.removeInTarget(".victim.txt.aside"));
       },
       {{"victim.txt", "moved"}}},
      {"a move takes the item from the source folder it holds",
       [](Scene& s, const auto& swap) {
         MoveBetween between;
         ASSERT_FALSE(between.open(s.at("app/pkg"), s.at("app/dst/")));
         swap("app/pkg");
         EXPECT_FALSE(between.moveIn("victim.txt", "taken.txt"));
         // app/dst was not swapped here, so it can be read by its path. "inside" proves that the
         // item came from the held source and not from the outside file of the same name.
         EXPECT_EQ(test::fileText(s.r / "app" / "dst" / "taken.txt"), "inside");
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    std::string swapped;
    // Recording the name also guards the test: an ASSERT inside a case returns only from its
    // lambda, so a case that stops before its swap is caught by the empty `swapped` below.
    c.run(s, [&](const std::string& rel) {
      swapForLink(s.r / rel, s.r / "outside");
      swapped = rel;
    });
    ASSERT_FALSE(swapped.empty());
    EXPECT_EQ(contents(s.r / "outside"),
              (std::map<std::string, std::string>{{"victim.txt", "outside"}}));
    EXPECT_EQ(contents(s.r / (swapped + ".real")), c.inside);
  }
}

TEST(HeldFolderSwap, TheArchiveIsOpenedThroughTheApplicationFolder) {
  test::TempFolder root;
  const fs::path r = root.path();
  test::ZipBuilder b;
  test::ZipItem entry;
  entry.name = "x.txt";
  entry.data = "extracted";
  b.add(entry);
  // A well-formed archive that really exists at the end of both paths, so an error cannot come
  // from a missing or broken package.
  test::putFile(r / "outside" / "secret.zip", b.build());
  fs::create_directories(r / "app");
  fs::create_symlink(r / "outside", r / "app" / "way");
  const std::string app = (r / "app").string() + "/";
  Host host;
  host.traceSink = [](const std::string&) {};
  struct Case {
    const char* what;
    std::string fileName;
  };
  for (const Case& c : {Case{"through a link below the folder", "way/secret.zip"},
                        Case{"outside the folder", "../outside/secret.zip"}}) {
    SCOPED_TRACE(c.what);
    const Error e = DoUnzip(host, app, c.fileName);
    // Asks for a refusal in particular, since a plain failure would not show that the path itself
    // was turned down.
    EXPECT_TRUE(platform::isRefusal(e)) << e.text();
  }
  // Neither a folder named after the package nor its entry beside the archive may appear.
  EXPECT_FALSE(fs::exists(r / "app" / "secret"));
  EXPECT_FALSE(fs::exists(r / "outside" / "x.txt"));
}

}  // namespace
}  // namespace zq

#endif
