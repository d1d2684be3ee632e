#include "core/long_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/win32/system_path.h"
#endif

namespace {

using zq::longpath::kFrom;

// A path of exactly `length` UTF-16 units: `head`, then "x" elements of at
// most 50 units, separated by `sep`.
std::wstring pathOf(const std::wstring& head, std::size_t length, wchar_t sep = L'\\') {
  std::wstring p = head;
  while (p.size() < length) {
    if (!p.empty() && p.back() != L'\\' && p.back() != L'/') p.push_back(sep);
    const std::size_t room = std::min<std::size_t>(50, length - p.size());
    p.append(room, L'x');
  }
  return p;
}

struct FormCase {
  std::wstring path;
  std::wstring form;
};

std::string utf8ish(const std::wstring& w) { return std::string(w.begin(), w.end()); }

TEST(LongPath, ExtendedFormOfFullPathNames) {
  const std::wstring drive = pathOf(L"C:\\Users\\someone", kFrom);
  const std::wstring share = pathOf(L"\\\\server\\share", kFrom);
  const std::wstring shortDrive = pathOf(L"C:\\Users\\someone", kFrom - 1);
  const std::wstring shortShare = pathOf(L"\\\\server\\share", kFrom - 1);
  const std::wstring longer = pathOf(L"D:\\a", 320);
  const std::vector<FormCase> cases = {
      // Around the limit: the shortest path a new folder cannot have, and one less.
      {drive, L"\\\\?\\" + drive},
      {shortDrive, shortDrive},
      {longer, L"\\\\?\\" + longer},
      {share, L"\\\\?\\UNC\\" + share.substr(2)},
      {shortShare, shortShare},
      // Already in a device or extended-length form.
      {L"\\\\?\\" + drive, L"\\\\?\\" + drive},
      {L"\\\\?\\UNC\\" + share.substr(2), L"\\\\?\\UNC\\" + share.substr(2)},
      {L"\\\\.\\" + drive, L"\\\\.\\" + drive},
      {L"\\??\\" + drive, L"\\??\\" + drive},
      // Not a full path name: passed on as it is, never prefixed, since the
      // extended-length form would take "/", "." and ".." literally.
      {pathOf(L"C:/Users/someone", kFrom, L'/'), pathOf(L"C:/Users/someone", kFrom, L'/')},
      {pathOf(L"C:\\a\\..\\b", kFrom), pathOf(L"C:\\a\\..\\b", kFrom)},
      {pathOf(L"C:\\a\\.\\b", kFrom), pathOf(L"C:\\a\\.\\b", kFrom)},
      {pathOf(L"relative", kFrom), pathOf(L"relative", kFrom)},
      {pathOf(L"\\rooted", kFrom), pathOf(L"\\rooted", kFrom)},
      {pathOf(L"C:drive-relative", kFrom), pathOf(L"C:drive-relative", kFrom)},
      // Names that only look like dot elements are names.
      {pathOf(L"C:\\a\\..b\\.c", kFrom), L"\\\\?\\" + pathOf(L"C:\\a\\..b\\.c", kFrom)},
      {L"", L""},
  };
  for (const FormCase& c : cases) {
    EXPECT_EQ(zq::longpath::extendedForm(c.path), c.form) << utf8ish(c.path);
  }
}

TEST(LongPath, WhichPathsWantTheirFullPathName) {
  const struct {
    std::wstring path;
    bool wants;
  } cases[] = {
      {pathOf(L"C:\\Users", kFrom), true},
      {pathOf(L"C:\\Users", kFrom - 1), false},
      {pathOf(L"c:/Users", kFrom, L'/'), true},
      {pathOf(L"C:\\Users/mixed\\seps/", kFrom, L'/'), true},
      {pathOf(L"C:\\a\\..\\b\\.", kFrom), true},
      {pathOf(L"\\\\server\\share", kFrom), true},
      {pathOf(L"//server/share", kFrom, L'/'), true},
      {pathOf(L"\\\\?\\C:\\x", kFrom), false},
      {pathOf(L"//?/C:/x", kFrom, L'/'), false},
      {pathOf(L"\\\\.\\C:\\x", kFrom), false},
      {pathOf(L"\\??\\C:\\x", kFrom), false},
      {pathOf(L"relative\\x", kFrom), false},
      {pathOf(L"\\rooted", kFrom), false},
      {pathOf(L"C:drive-relative", kFrom), false},
      {pathOf(L"\\\\\\triple", kFrom), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zq::longpath::wantsExtendedForm(c.path), c.wants) << utf8ish(c.path);
  }
}

#ifdef _WIN32
// Through the system's own full path name: what the file system calls get.
TEST(LongPath, SystemPathOfLongAbsolutePaths) {
  const std::wstring tail = pathOf(L"", kFrom);  // long enough by itself
  const std::vector<FormCase> cases = {
      {L"C:\\Users\\someone\\" + tail, L"\\\\?\\C:\\Users\\someone\\" + tail},
      {L"C:/Users/someone/" + tail, L"\\\\?\\C:\\Users\\someone\\" + tail},
      {L"C:\\Users/someone\\\\" + tail, L"\\\\?\\C:\\Users\\someone\\" + tail},
      {L"C:\\Users\\.\\other\\..\\someone\\" + tail, L"\\\\?\\C:\\Users\\someone\\" + tail},
      // Long as given, short once ".." is applied: the full path name as it is.
      {L"C:\\Users\\someone\\" + tail + L"\\..",
       L"C:\\Users\\someone\\" + tail.substr(0, tail.rfind(L'\\'))},
      {L"\\\\server\\share\\" + tail, L"\\\\?\\UNC\\server\\share\\" + tail},
      {L"//server/share/" + tail, L"\\\\?\\UNC\\server\\share\\" + tail},
      {L"\\\\?\\C:\\Users\\.\\" + tail, L"\\\\?\\C:\\Users\\.\\" + tail},
      // Short paths keep today's form, separators, dots and all.
      {L"C:/Users/./someone", L"C:/Users/./someone"},
      {pathOf(L"C:/a", kFrom - 1, L'/'), pathOf(L"C:/a", kFrom - 1, L'/')},
      {L"relative\\" + tail, L"relative\\" + tail},
  };
  for (const FormCase& c : cases) {
    EXPECT_EQ(zq::win32::systemPath(c.path), c.form) << utf8ish(c.path);
  }
}
#endif

}  // namespace
