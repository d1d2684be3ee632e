// Extraction of hostile packages: each archive of tests/hostile has its
// expected outcome, and none of them creates, changes or links anything
// outside the application folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "../hostile/hostile_archives.h"
#include "app/host.h"
#include "app/unzip/do_unzip.h"
#include "core/path_rules.h"
#include "test_support.h"

namespace zq {
namespace {

namespace fs = std::filesystem;
using test::hostile::HostileArchive;
using test::hostile::Result;

fs::path fsPath(const std::string& p) { return fs::path(std::u8string(p.begin(), p.end())); }
// The generic form separates with "/" on every platform, so one expected tree can be written the
// same way for all of them.
std::string text(const fs::path& p) {
  const std::u8string u = p.generic_u8string();
  return std::string(u.begin(), u.end());
}

// A file that cannot be opened reads as empty; whether an item exists is settled by comparing the
// trees.
std::string content(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HostileArchives, EachHasItsOutcomeAndNothingLeavesTheApplicationFolder) {
  const auto archives = test::hostile::archives();
  // A lower bound keeps the loop from passing with an empty or shortened table.
  ASSERT_GE(archives.size(), 30u);
  for (const HostileArchive& a : archives) {
    SCOPED_TRACE(a.name);
#ifdef _WIN32
    const auto& want = a.onWindows;
#else
    const auto& want = a.onLinux;
#endif
    test::TempFolder root;
    const fs::path app = root.path() / "app";
    fs::create_directories(app);
    test::putFile(root.path() / "outside.txt", "untouched");
    test::putFile(app / "Alpha.zip", a.bytes);

    Host host;
    host.traceSink = [](const std::string&) {};
    const std::string src = text(app) + path::separator(path::kPlatform);
    const Error e = DoUnzip(host, src, "Alpha.zip");
    EXPECT_EQ(e.failed(), want.result == Result::Fails) << e.text();

    std::set<std::string> tree;
    for (auto it = fs::recursive_directory_iterator(app); it != fs::recursive_directory_iterator();
         ++it) {
      // A link fails the test wherever it leads, even to a place inside the folder. The iterator
      // does not descend into linked folders.
      EXPECT_FALSE(it->is_symlink()) << text(it->path());
      const std::string rel = text(fs::relative(it->path(), app));
      if (rel != "Alpha.zip") tree.insert(rel);
    }
    // The listing must match exactly, folders included and the package left out, so a surplus item
    // fails as a missing one does. Archives that are expected to fail are held to their tree as
    // well.
    EXPECT_EQ(tree, want.tree);
    for (const auto& [file, bytes] : want.files)
      EXPECT_EQ(content(app / fsPath(file)), bytes) << file;
    EXPECT_EQ(content(app / "Alpha.zip"), a.bytes) << "the package stays as it was";

    // An entry that climbs one level out of "app" would land here, as a new name or as a change to
    // outside.txt.
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(root.path())) {
      beside.insert(text(entry.path().filename()));
    }
    EXPECT_EQ(beside, (std::set<std::string>{"app", "outside.txt"}));
    EXPECT_EQ(content(root.path() / "outside.txt"), "untouched");
  }
}

}  // namespace
}  // namespace zq
