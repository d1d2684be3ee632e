#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../support/zip_builder.h"
#include "app/host.h"
#include "app/unzip/do_unzip.h"
#include "core/path_rules.h"
#include "platform/folder_below.h"
#include "platform/fs.h"
#include "remove_all.h"
#include "test_support.h"

namespace zq {
namespace {

const char kSep = path::separator(path::kPlatform);

// A package with deep folders below an application folder whose own path is
// long already, as under a long profile path: every target passes 300
// characters, more than Windows takes in a path's ordinary form, and the
// deepest pass 1,100, longer than the name a check of a held folder expects
// to read at once.
TEST(DoUnzip, TargetsPastThreeHundredCharacters) {
  std::random_device random;
  const std::u8string temp = std::filesystem::temp_directory_path().u8string();
  const std::string tempRoot(temp.begin(), temp.end());
  const std::string root = tempRoot + kSep + "zq-long-" + std::to_string(random());
  const std::string app = root + kSep + std::string(90, 'u') + kSep + "ZendrikQuarv";
  ASSERT_FALSE(platform::makeFolders(app, 0755));

  const std::string deep =
      std::string(60, 'a') + "/" + std::string(60, 'b') + "/" + std::string(60, 'c');
  test::ZipBuilder b;
  const std::string deeper = std::string(250, 'w') + "/" + std::string(250, 'x') + "/" +
                             std::string(250, 'y') + "/" + std::string(250, 'z');
  b.file("demo/Presets/" + deep + "/first.preset", "first").folder("demo/Presets/" + deep + "/d/");
  b.file("demo/Presets/" + deep + "/d/second.preset", std::string(70000, 's'));
  b.file("demo/Presets/" + deep + "/d/" + deeper + "/third.preset", "third");
  std::string package = b.build();
  {
    platform::FolderBelow below;
    ASSERT_FALSE(below.open(app));
    platform::StagedFileBelow out;
    ASSERT_FALSE(out.open(below, test::placed(app, "Alpha.zip"), 0644));
    ASSERT_FALSE(out.write(package.data(), package.size()));
    ASSERT_FALSE(out.commit());
  }

  Host host;
  std::vector<std::string> traces;
  host.traceSink = [&](const std::string& line) { traces.push_back(line); };
  const Error e = DoUnzip(host, app + kSep, "Alpha.zip");
  ASSERT_FALSE(e) << e.text();

  std::string folder = app + kSep + "Alpha" + kSep + "Presets";
  for (char c : {'a', 'b', 'c'}) folder += kSep + std::string(60, c);
  const std::string first = folder + kSep + "first.preset";
  const std::string second = folder + kSep + "d" + kSep + "second.preset";
  EXPECT_GT(first.size(), 300u) << first;
  EXPECT_GT(second.size(), 300u) << second;
  std::string content;
  EXPECT_FALSE(platform::readWholeFile(first, content));
  EXPECT_EQ(content, "first");
  EXPECT_FALSE(platform::readWholeFile(second, content));
  EXPECT_EQ(content, std::string(70000, 's'));
  std::string third = folder + kSep + "d";
  for (char c : {'w', 'x', 'y', 'z'}) third += kSep + std::string(250, c);
  third = third + kSep + "third.preset";
  EXPECT_GT(third.size(), 1100u);
  EXPECT_FALSE(platform::readWholeFile(third, content));
  EXPECT_EQ(content, "third");
  std::vector<std::string> names;
  EXPECT_FALSE(platform::listFolder(folder, names));
  EXPECT_EQ(names.size(), 2u);

  // Replacing a long target, then removing the whole tree.
  ASSERT_FALSE(DoUnzip(host, app + kSep, "Alpha.zip"));
  EXPECT_FALSE(platform::readWholeFile(first, content));
  EXPECT_EQ(content, "first");
  EXPECT_FALSE(platform::readWholeFile(third, content));
  EXPECT_EQ(content, "third");
  EXPECT_FALSE(test::removeAll(root));
  EXPECT_TRUE(platform::queryAttributes(root).isNotFound());
}

}  // namespace
}  // namespace zq
