// Writes and extraction never pass through a link below the application
// folder, nor through the folder itself being one. links_below.sh makes the
// links (on the Unix side: Wine makes none of its own) and names their root
// in ZQ_LINK_ROOT; this program lays out the files around them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../support/placed_path.h"
#include "../support/zip_builder.h"
#include "app/functions/target_path.h"
#include "app/functions/write_file.h"
#include "app/host.h"
#include "app/unzip/do_unzip.h"
#include "platform/folder_below.h"
#include "platform/fs.h"

namespace zq {
namespace {

namespace fs = std::filesystem;
using test::ZipItem;

std::string fileText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void putFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

fs::path linkRoot() {
  const char* root = std::getenv("ZQ_LINK_ROOT");
  return root ? fs::path(root) : fs::path();
}

// Every file below `root` by its content, every folder by "/"; what a link
// leads to is seen through it (the platform layer refuses such paths now).
// Through the extended-length form, which reaches paths past MAX_PATH.
void snapshotInto(const std::wstring& folder, const std::string& rel,
                  std::map<std::string, std::string>& out) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE) << rel;
  std::vector<std::wstring> names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  for (const std::wstring& name : names) {
    const std::wstring path = folder + L"\\" + name;
    const std::string key = (rel.empty() ? "" : rel + "\\") + fs::path(name).string();
    const DWORD a = GetFileAttributesW(path.c_str());
    ASSERT_NE(a, INVALID_FILE_ATTRIBUTES) << key;
    if (a & FILE_ATTRIBUTE_DIRECTORY) {
      out[key] = "/";
      snapshotInto(path, key, out);
    } else {
      std::ifstream in(path.c_str(), std::ios::binary);
      out[key] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
}

std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  snapshotInto(L"\\\\?\\" + fs::absolute(root).wstring(), "", out);
  return out;
}

const std::map<std::string, std::string> kOutside = {
    {"victim.txt", "untouched"}, {"sub", "/"}, {"sub\\deep.txt", "untouched too"}};

// The files of one case: "outside", which no case may change, and the
// application folder `app` (through its links, where it has some).
void layOut(const fs::path& scene, const fs::path& app) {
  putFile(scene / "outside" / "victim.txt", "untouched");
  putFile(scene / "outside" / "sub" / "deep.txt", "untouched too");
  fs::create_directories(app / "pkg" / "realdir");
  putFile(app / "pkg" / "real.txt", "inside");
}

enum class Unzipped { Written, Illegal, Refused };

struct Row {
  const char* id;  // the case's tree, as links_below.sh names it
  const char* folder;
  std::string writeName;
  bool writeRefused;
  ZipItem entry;
  Unzipped unzipped;
  std::string landed;  // after an accepted extraction, below the case's tree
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

const std::string kDeep =
    std::string(80, 'a') + "/" + std::string(80, 'b') + "/" + std::string(80, 'c') + "/";

std::vector<Row> rows() {
  return {
      {"element-outside", "app", "pkg/evil/victim.txt", true, file("evil/victim.txt"),
       Unzipped::Illegal, ""},
      {"element-inside", "app", "pkg/alias/new.txt", true, file("alias/new.txt"), Unzipped::Illegal,
       ""},
      {"last-file-outside", "app", "pkg/victim.txt", true, file("victim.txt"), Unzipped::Written,
       "app\\pkg\\victim.txt"},
      // Wine cannot remove a link to a folder (RemoveDirectoryW answers "access
      // denied"; a junction on Windows goes), so the new folder meets it.
      {"last-folder-outside", "app", "pkg/data", true, folder("data/"), Unzipped::Illegal, ""},
      {"inside-replaced-folder", "app", "pkg/realdir/out/victim.txt", true, folder("realdir/"),
       Unzipped::Written, "app\\pkg\\realdir"},
      {"long-element-outside", "app", "pkg/" + kDeep + "evil/victim.txt", true,
       file(kDeep + "evil/victim.txt"), Unzipped::Illegal, ""},
      {"folder-itself", "app", "pkg/real.txt", true, file("x.txt"), Unzipped::Refused, ""},
      // A link above the folder that no administrator made (Wine shows
      // every Unix link as one): the folder is not opened through it.
      {"above-link", "above\\app", "pkg/new.txt", true, file("realdir/x.txt"), Unzipped::Refused,
       ""},
  };
}

class LinksBelowWine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (linkRoot().empty()) GTEST_SKIP() << "run by links_below.sh, which makes the links";
  }
};

TEST_F(LinksBelowWine, WritesRefuseEveryLinkBelowAndTheFolderItself) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.id);
    const fs::path scene = linkRoot() / "write" / row.id;
    layOut(scene, scene / row.folder);
    const auto before = snapshot(scene);
    const std::string app = (scene / row.folder).string() + "\\";
    PathBelow target;
    ASSERT_FALSE(resolveTarget(app, row.writeName, target));
    const Error e = DoWriteText(app, target, "written");
    if (row.writeRefused) {
      EXPECT_TRUE(platform::isRefusal(e)) << e.text();
      EXPECT_EQ(snapshot(scene), before) << "a refused write changes nothing";
    } else {
      ASSERT_FALSE(e) << e.text();
      EXPECT_EQ(fileText(target.text()), "written");
    }
    EXPECT_EQ(snapshot(scene / "outside"), kOutside);
  }
}

TEST_F(LinksBelowWine, ExtractionStopsAtALinkOnTheWayAndRemovesOneAtTheTarget) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.id);
    const fs::path scene = linkRoot() / "unzip" / row.id;
    layOut(scene, scene / row.folder);
    test::ZipBuilder b;
    b.add(row.entry);
    const std::string app = (scene / row.folder).string() + "\\";
    putFile(fs::path(app) / "pkg.zip", b.build());
    const auto before = snapshot(scene);

    Host host;
    host.traceSink = [](const std::string&) {};
    const Error e = DoUnzip(host, app, "pkg.zip");
    switch (row.unzipped) {
      case Unzipped::Illegal: {
        std::string entry = row.entry.name;
        for (char& c : entry) c = c == '/' ? '\\' : c;
        if (entry.back() == '\\') entry.pop_back();
        EXPECT_EQ(e.text(), app + "pkg\\" + entry + ": illegal file path");
        EXPECT_EQ(snapshot(scene), before);
        break;
      }
      case Unzipped::Refused:
        EXPECT_TRUE(platform::isRefusal(e)) << e.text();
        EXPECT_EQ(snapshot(scene), before);
        break;
      case Unzipped::Written: {
        ASSERT_FALSE(e) << e.text();
        const fs::path landed = scene / row.landed;
        if (row.entry.name.back() == '/') {
          EXPECT_TRUE(fs::is_directory(landed));
          EXPECT_TRUE(fs::is_empty(landed)) << "a link in its place went itself";
        } else {
          EXPECT_EQ(fileText(landed), "extracted");
        }
        break;
      }
    }
    EXPECT_EQ(fileText(scene / row.folder / "pkg" / "real.txt"), "inside");
    EXPECT_EQ(snapshot(scene / "outside"), kOutside);
  }
}

// The folder operations themselves: removal takes a file link itself,
// inside a removed tree too, and nothing is made, removed or renamed through
// a link on the way.
TEST_F(LinksBelowWine, FolderOperationsNeverFollowALink) {
  const fs::path scene = linkRoot() / "ops";
  layOut(scene, scene / "app");
  putFile(scene / "app" / "tree" / "file.txt", "x");
  putFile(scene / "app" / "staged.txt", "staged");
  const std::string app = (scene / "app").string();

  platform::FolderBelow below;
  ASSERT_FALSE(below.open(app + "\\"));
  const auto at = [&app](const std::string& rel) { return test::placed(app + "\\", rel); };
  // The look at a target before extraction puts a file there follows no
  // link on the way, and takes a folder link itself.
  using platform::Occupant;
  const std::pair<PathBelow, Occupant> looks[] = {
      {at("tree\\file.txt"), Occupant::kFile},
      {at("tree"), Occupant::kOther},
      {at("none\\deeper"), Occupant::kNothing},
      {at("way"), Occupant::kOther},
      {at("way\\victim.txt"), Occupant::kOther},
      {test::placed((scene / "outside").string(), "victim.txt"), Occupant::kOther},
  };
  for (const auto& [path, expected] : looks) {
    EXPECT_EQ(static_cast<int>(below.occupant(path)), static_cast<int>(expected)) << path.text();
  }
  enum class Outcome { Done, Refused, Failed };
  struct Case {
    const char* what;
    Error error;
    Outcome expected;
  };
  const Case cases[] = {
      {"make folders through a link", below.makeFolders(at("way\\new\\deeper"), 0755),
       Outcome::Refused},
      {"remove through a link", below.removeAll(at("way\\victim.txt")), Outcome::Refused},
      {"rename to a name through a link", below.rename(at("staged.txt"), at("way\\x")),
       Outcome::Refused},
      {"rename to a free name through a link", below.renameIfFree(at("staged.txt"), at("way\\x")),
       Outcome::Refused},
      {"rename to the name of a link", below.renameIfFree(at("staged.txt"), at("way")),
       Outcome::Failed},
      {"a path placed below no folder", below.removeAll(test::placed(app + "\\", "..\\outside")),
       Outcome::Refused},
      {"a path placed below another folder",
       below.removeAll(test::placed((scene / "outside").string(), "victim.txt")), Outcome::Refused},
      {"remove a tree holding a file link", below.removeAll(at("tree")), Outcome::Done},
      // Wine answers "access denied" (a junction or folder link on Windows
      // goes itself); the removal never reaches what it leads to.
      {"remove a link to a folder", below.removeAll(at("way")), Outcome::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::isRefusal(c.error), c.expected == Outcome::Refused) << c.error.text();
    EXPECT_EQ(static_cast<bool>(c.error), c.expected != Outcome::Done) << c.error.text();
  }
  EXPECT_FALSE(fs::exists(scene / "app" / "tree"));
  EXPECT_EQ(fileText(scene / "app" / "staged.txt"), "staged");
  EXPECT_EQ(snapshot(scene / "outside"), kOutside);
}

// A file made in the host's own folder and finished stays open, and is put
// in place through its own handle: a refused or failed rename leaves it
// where it was and open for the next try; the rename that succeeds closes it.
TEST_F(LinksBelowWine, AFinishedFileIsPutInPlaceThroughItsHandle) {
  const fs::path scene = linkRoot() / "handle";
  layOut(scene, scene / "app");
  putFile(scene / "app" / "pkg" / "taken.txt", "old");
  const std::string app = (scene / "app").string();

  platform::FolderBelow below, own;
  ASSERT_FALSE(below.open(app + "\\"));
  const auto at = [&app](const std::string& rel) { return test::placed(app + "\\", rel); };
  ASSERT_FALSE(below.makeOwnFolder(at("own"), own));
  platform::NewFile file;
  ASSERT_FALSE(own.createFile(at("own\\7"), 0644, file));
  ASSERT_FALSE(file.write("staged", 6));
  ASSERT_FALSE(file.finish());
  ASSERT_TRUE(file.isOpen());

  Error e = below.renameIfFree(file, at("way\\x"));
  EXPECT_TRUE(platform::isRefusal(e)) << e.text();
  e = below.renameIfFree(file, at("pkg\\taken.txt"));
  EXPECT_TRUE(e && !platform::isRefusal(e)) << e.text();
  EXPECT_TRUE(file.isOpen());
  EXPECT_EQ(fileText(scene / "app" / "pkg" / "taken.txt"), "old");

  // Replacing, with the name change written through.
  ASSERT_FALSE(below.rename(file, at("pkg\\taken.txt"), true));
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(fileText(scene / "app" / "pkg" / "taken.txt"), "staged");
  EXPECT_FALSE(fs::exists(scene / "app" / "own" / "7"));
  EXPECT_EQ(snapshot(scene / "outside"), kOutside);
}

// A folder checked by one operation stays held for the next ones. An
// operation that removes or renames it, named in any letter case, lets it go
// first, and what follows never reaches the folder that went or moved.
TEST(FolderBelowHeld, RemovalAndRenameLetGoOfHeldFolders) {
  const fs::path app = fs::temp_directory_path() / "zq-held-folders";
  fs::remove_all(app);
  fs::create_directories(app);
  const std::string a = app.string();
  const auto at = [&a](const std::string& rel) { return test::placed(a, rel); };
  const auto create = [](platform::FolderBelow& below, const PathBelow& path) {
    platform::NewFile file;
    if (Error e = below.createFile(path, 0644, file)) return e;
    if (Error e = file.write("x", 1)) return e;
    return file.close();
  };
  {
    platform::FolderBelow below;
    ASSERT_FALSE(below.open(a));
    ASSERT_FALSE(below.makeFolders(at("Tree\\sub"), 0755));
    ASSERT_FALSE(create(below, at("Tree\\sub\\f.txt")));
    EXPECT_FALSE(below.removeAll(at("tree")));
    EXPECT_FALSE(fs::exists(app / "Tree"));
    EXPECT_FALSE(below.makeFolders(at("Tree\\sub"), 0755));
    EXPECT_FALSE(create(below, at("Tree\\sub\\g.txt")));
    EXPECT_EQ(fileText(app / "Tree" / "sub" / "g.txt"), "x");

    ASSERT_FALSE(below.makeFolders(at("moving\\inner"), 0755));
    EXPECT_FALSE(below.rename(at("Moving"), at("moved")));
    EXPECT_TRUE(fs::is_directory(app / "moved" / "inner"));
    EXPECT_TRUE(create(below, at("moving\\inner\\h.txt")));
    EXPECT_FALSE(fs::exists(app / "moving"));
    EXPECT_FALSE(fs::exists(app / "moved" / "inner" / "h.txt"));
  }
  fs::remove_all(app);
}

}  // namespace
}  // namespace zq
