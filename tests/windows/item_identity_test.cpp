// A handle counts as the item that its folder lists under a name only while
// it is that very item. The system may give a handle the name by which it was
// opened, looked up again as a path (Wine does): a folder renamed away after
// it was opened, with another put in its place, still answers to that name.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/held_folder_walk.h"

namespace zq {
namespace {

namespace fs = std::filesystem;
using win32::FileHandle;

FileHandle openFolder(const fs::path& p) {
  return FileHandle(CreateFileW(p.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

TEST(ItemIdentity, AHandleIsTheItemOnlyWhileItsFolderListsItUnderTheName) {
  const fs::path app = fs::temp_directory_path() / "zq-item-identity";
  fs::remove_all(app);
  fs::create_directories(app / "a");
  fs::create_directories(app / "b");
  std::ofstream(app / "f.txt") << "f";
  {
    FileHandle root = openFolder(app);
    ASSERT_TRUE(root);
    std::wstring rootFinal;
    ASSERT_FALSE(win32::finalPathOf(root.get(), rootFinal, "app"));
    FileHandle a = openFolder(app / "a");
    FileHandle b = openFolder(app / "b");
    FileHandle f(CreateFileW((app / "f.txt").c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(a && b && f);
    const auto isLink = [&](const wchar_t* name, const FileHandle& h) {
      win32::Look look;
      const Error e = win32::lookAtItem(root.get(), rootFinal, name, h.get(), look, "item");
      EXPECT_FALSE(e) << e.text();
      return look.link;
    };
    EXPECT_FALSE(isLink(L"a", a));
    EXPECT_FALSE(isLink(L"A", a)) << "names compare as the system compares them";
    EXPECT_FALSE(isLink(L"f.txt", f));
    EXPECT_TRUE(isLink(L"a", b)) << "another folder";
    EXPECT_TRUE(isLink(L"gone", a)) << "nothing listed under the name";

    ASSERT_TRUE(MoveFileW((app / "a").c_str(), (app / "a-old").c_str()));
    fs::create_directories(app / "a");
    EXPECT_TRUE(isLink(L"a", a)) << "renamed away after the open, another folder in its place";
  }
  fs::remove_all(app);
}

}  // namespace
}  // namespace zq
