// The program's library search, narrowed at start to the system folder: a
// library lying beside the program is no longer loaded by name. Its own
// process, since the narrowing lasts for the process.

#include "platform/win32/library_search.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace zq::win32 {
namespace {

TEST(LibrarySearch, ALibraryBesideTheProgramIsNotLoadedOnceNarrowed) {
  // Beside the program, the loader's first place by default.
  HMODULE before = LoadLibraryW(L"zq_planted.dll");
  ASSERT_NE(before, nullptr) << "the stand-in library is missing beside the test program";
  FreeLibrary(before);

  ASSERT_TRUE(narrowLibrarySearch());
  SetLastError(0);
  HMODULE after = LoadLibraryW(L"zq_planted.dll");
  EXPECT_EQ(after, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  if (after) FreeLibrary(after);
  // The system's own libraries still load by name.
  HMODULE system = LoadLibraryW(L"version.dll");
  EXPECT_NE(system, nullptr);
  if (system) FreeLibrary(system);
}

}  // namespace
}  // namespace zq::win32
