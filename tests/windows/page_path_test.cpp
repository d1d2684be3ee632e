// Paths that the page names (readDirectory, moveFile's folders and the
// folders it makes) pass through no link that a program of the user made.
// links_below.sh makes the Unix links that Wine shows as links; a junction
// of the test's own shows the owner rule where the system makes junctions.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/test_support.h"
#include "app/functions/move_file_op.h"
#include "platform/fs.h"
#include "platform/win32/page_path.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

using test::fileText;
using test::putFile;

constexpr int kLinkRefused = 1220;

// Every road that opens a page-named path, with the link `way` (leading to
// `outside`, which holds secret.txt) on it: each is refused and nothing
// outside changes.
// The application folder of the moves below: their journal is its.
std::string appFolderIn(const fs::path& scene) {
  fs::create_directories(scene / "app");
  return (scene / "app").string() + "\\";
}

void expectEveryRoadRefused(const fs::path& scene, const fs::path& way, const fs::path& outside) {
  putFile(scene / "src" / "mine.txt", "mine");
  const std::string app = appFolderIn(scene);
  const std::string through = way.string();
  std::vector<std::string> names;
  Error listed = platform::listFolder(through, names);
  EXPECT_EQ(listed.code(), kLinkRefused) << listed.text();
  EXPECT_TRUE(names.empty());
  std::string content;
  Error read = platform::readWholeFile(through + "\\secret.txt", content);
  EXPECT_EQ(read.code(), kLinkRefused) << read.text();
  EXPECT_TRUE(content.empty());
  EXPECT_EQ(platform::queryAttributes(through).code(), kLinkRefused);
  EXPECT_EQ(platform::makeFolders(through + "\\made\\deeper", 0700).code(), kLinkRefused);

  // Into the folder behind the link, and out of it.
  EXPECT_TRUE(DoMoveFile((scene / "src" / "mine.txt").string(), through, app, nullptr));
  EXPECT_TRUE(DoMoveFile(through + "\\secret.txt", (scene / "dest").string(), app, nullptr));
  // A target folder that the move would make behind the link.
  EXPECT_TRUE(DoMoveFile((scene / "src" / "mine.txt").string(), through + "\\new", app, nullptr));

  EXPECT_EQ(fileText(scene / "src" / "mine.txt"), "mine");
  EXPECT_EQ(fileText(outside / "secret.txt"), "administrators only");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(outside)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"secret.txt"});
  EXPECT_FALSE(fs::exists(scene / "dest" / "secret.txt"));
}

TEST(PagePaths, ALinkOnThePathIsRefusedOnEveryRoad) {
  const char* root = std::getenv("ZQ_LINK_ROOT");
  if (!root) GTEST_SKIP() << "run by links_below.sh, which makes the links";
  const fs::path scene = fs::path(root) / "page";
  putFile(scene / "outside" / "secret.txt", "administrators only");
  expectEveryRoadRefused(scene, scene / "way", scene / "outside");

  // Without the link the same roads work.
  const fs::path plain = scene / "plain";
  putFile(plain / "a.txt", "a");
  std::vector<std::string> names;
  EXPECT_FALSE(platform::listFolder(plain.string(), names));
  EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
  std::string content;
  EXPECT_FALSE(platform::readWholeFile((plain / "a.txt").string(), content));
  EXPECT_EQ(content, "a");
  EXPECT_FALSE(platform::makeFolders((plain / "x" / "y").string(), 0700));
  EXPECT_TRUE(fs::is_directory(plain / "x" / "y"));
  EXPECT_FALSE(DoMoveFile((plain / "a.txt").string(), (plain / "x" / "new").string(),
                          appFolderIn(scene), nullptr));
  EXPECT_EQ(fileText(plain / "x" / "new" / "a.txt"), "a");
}

// A reparse record as the system gives it: a junction's (tag, then the
// substitute and print names) or a symbolic link's (with its flags).
std::vector<unsigned char> linkRecord(DWORD tag, const std::wstring& substitute,
                                      bool relative = false) {
  const std::size_t names = tag == IO_REPARSE_TAG_SYMLINK ? 20 : 16;
  const std::wstring print = L"shown";
  std::vector<unsigned char> r(names + (substitute.size() + print.size() + 2) * 2, 0);
  const auto put16 = [&](std::size_t at, std::size_t v) {
    r[at] = static_cast<unsigned char>(v & 0xFF);
    r[at + 1] = static_cast<unsigned char>(v >> 8);
  };
  std::memcpy(r.data(), &tag, 4);
  put16(4, r.size() - 8);
  put16(8, 0);
  put16(10, substitute.size() * 2);
  put16(12, (substitute.size() + 1) * 2);
  put16(14, print.size() * 2);
  if (tag == IO_REPARSE_TAG_SYMLINK) r[16] = relative ? 1 : 0;
  std::memcpy(r.data() + names, substitute.c_str(), substitute.size() * 2);
  std::memcpy(r.data() + names + (substitute.size() + 1) * 2, print.c_str(), print.size() * 2);
  return r;
}

// A followed link's target is walked in turn, element by element: the
// record is read into the path to walk, and what cannot be read is refused.
TEST(PagePaths, ALinksTargetIsReadFromItsRecord) {
  const std::wstring above = L"C:\\Data\\links";
  struct Case {
    const char* what;
    std::vector<unsigned char> record;
    bool read;
    std::wstring target;
  };
  std::vector<Case> cases = {
      {"junction", linkRecord(IO_REPARSE_TAG_MOUNT_POINT, L"\\??\\D:\\Store"), true, L"D:\\Store"},
      {"volume mount point", linkRecord(IO_REPARSE_TAG_MOUNT_POINT, L"\\??\\Volume{1234}\\"), true,
       L"\\\\?\\Volume{1234}\\"},
      {"absolute symbolic link", linkRecord(IO_REPARSE_TAG_SYMLINK, L"\\??\\C:\\Other"), true,
       L"C:\\Other"},
      {"network symbolic link", linkRecord(IO_REPARSE_TAG_SYMLINK, L"\\??\\UNC\\server\\share\\x"),
       true, L"\\\\server\\share\\x"},
      {"relative symbolic link", linkRecord(IO_REPARSE_TAG_SYMLINK, L"..\\sibling", true), true,
       L"C:\\Data\\links\\..\\sibling"},
      {"a device's own name", linkRecord(IO_REPARSE_TAG_MOUNT_POINT, L"\\Device\\X"), false, L""},
      {"another kind of link", linkRecord(0xA000001D, L"\\??\\C:\\x"), false, L""},
      {"an empty target", linkRecord(IO_REPARSE_TAG_MOUNT_POINT, L""), false, L""},
  };
  std::vector<unsigned char> cut = linkRecord(IO_REPARSE_TAG_MOUNT_POINT, L"\\??\\D:\\Store");
  cut.resize(24);
  cases.push_back({"a record cut short", cut, false, L""});
  std::vector<unsigned char> past = linkRecord(IO_REPARSE_TAG_MOUNT_POINT, L"\\??\\D:\\S");
  past[8] = 0xF0;  // the name's offset past the record's end
  cases.push_back({"a name past the end", past, false, L""});
  for (const Case& c : cases) {
    std::wstring target;
    EXPECT_EQ(win32::linkTargetOf(c.record.data(), c.record.size(), above, target), c.read)
        << c.what;
    if (c.read) {
      EXPECT_EQ(target, c.target) << c.what;
    }
  }
}

// A junction at `link` to `target`, made by this process (so owned by its
// token's default owner: the Administrators group when elevated, the user
// otherwise).
bool makeJunction(const fs::path& link, const fs::path& target) {
  fs::create_directories(link);
  HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
  const std::wstring print = fs::absolute(target).wstring();
  std::vector<char> buffer(8 + 8 + (substitute.size() + print.size() + 2) * sizeof(wchar_t));
  auto* header = reinterpret_cast<unsigned char*>(buffer.data());
  const auto put16 = [&](std::size_t at, std::size_t v) {
    header[at] = static_cast<unsigned char>(v & 0xFF);
    header[at + 1] = static_cast<unsigned char>(v >> 8);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(header, &tag, 4);
  put16(4, buffer.size() - 8);  // data length
  put16(8, 0);                  // substitute name offset
  put16(10, substitute.size() * sizeof(wchar_t));
  put16(12, (substitute.size() + 1) * sizeof(wchar_t));  // print name offset
  put16(14, print.size() * sizeof(wchar_t));
  std::memcpy(header + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(header + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
              (print.size() + 1) * sizeof(wchar_t));
  DWORD got = 0;
  const BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                  static_cast<DWORD>(buffer.size()), nullptr, 0, &got, nullptr);
  CloseHandle(h);
  return ok;
}

bool elevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION e{};
  DWORD size = 0;
  const bool yes =
      GetTokenInformation(token, TokenElevation, &e, sizeof e, &size) && e.TokenIsElevated;
  CloseHandle(token);
  return yes;
}

// Run once elevated and once as a standard user: the same junction, made by
// the run itself, is followed when an administrator made it and refused when
// the user did. Wine makes no junctions.
TEST(PagePaths, AJunctionIsFollowedOnlyWhenAnAdministratorMadeIt) {
  const fs::path scene =
      fs::temp_directory_path() / ("zq-page-junction-" + std::to_string(GetCurrentProcessId()));
  fs::remove_all(scene);
  putFile(scene / "outside" / "secret.txt", "administrators only");
  if (!makeJunction(scene / "way", scene / "outside")) {
    fs::remove_all(scene);
    GTEST_SKIP() << "the system made no junction (Wine answers FSCTL_SET_REPARSE_POINT with "
                    "\"not supported\"); real Windows shows the owner rule";
  }
  if (elevated()) {
    std::vector<std::string> names;
    EXPECT_FALSE(platform::listFolder((scene / "way").string(), names));
    EXPECT_EQ(names, std::vector<std::string>{"secret.txt"});
  } else {
    expectEveryRoadRefused(scene, scene / "way", scene / "outside");
  }
  RemoveDirectoryW((scene / "way").c_str());  // the junction itself
  fs::remove_all(scene);
}

}  // namespace
}  // namespace zq
