// The built program in a folder where a download has put libraries of the
// system's names beside it: none of them is loaded, neither by the loader
// before the program's first line (its imports and theirs) nor later by the
// browser control and the system's libraries that load by name. Each
// stand-in leaves a marker file when it is loaded (marker_library.cpp).
//
// The names are libraries that are no known library of Windows 10 and 11
// (those come from the system folder whatever lies beside a program) and that
// a program like this one loads: the theme library and the desktop
// composition library with its first window, the version library and the
// crypto base with the system's own libraries at start, the user environment
// library for the profile folders, and the internet libraries with the
// browser control. A stand-in has none of the real library's functions: one
// mapped in place of a library that another imports makes that load fail,
// which shows as a program that does not come up; one loaded by name runs its
// DllMain, which shows as a marker.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "under_wine.h"

namespace zq::win32 {
namespace {

namespace fs = std::filesystem;

const wchar_t* const kPlantedNames[] = {L"uxtheme.dll",   L"dwmapi.dll",  L"version.dll",
                                        L"cryptbase.dll", L"userenv.dll", L"wininet.dll",
                                        L"iertutil.dll"};

// ERROR_ELEVATION_REQUIRED, which the toolchain's headers do not name: an
// unelevated caller started a program that asks for elevation.
constexpr DWORD kElevationRequired = 740;

fs::path ownFolder() {
  wchar_t own[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  return fs::path(own).parent_path();
}

// The program's top-level window of process `pid`, or nothing.
HWND windowOf(DWORD pid) {
  struct Search {
    DWORD pid;
    HWND found;
  } search{pid, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        wchar_t cls[64] = {};
        GetClassNameW(hwnd, cls, 64);
        if (owner != s->pid || std::wstring(cls) != L"ZendrikQuarvWindow") return TRUE;
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A fresh folder that holds a copy of the program and the stand-ins, and one
// for the markers; removed at the end.
class PlantedFolder {
 public:
  PlantedFolder() {
    root_ = fs::temp_directory_path() / (L"zq-planted-" + std::to_wstring(GetCurrentProcessId()) +
                                         L"-" + std::to_wstring(GetTickCount()));
    fs::create_directories(root_ / L"program");
    fs::create_directories(root_ / L"markers");
  }
  ~PlantedFolder() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  PlantedFolder(const PlantedFolder&) = delete;
  PlantedFolder& operator=(const PlantedFolder&) = delete;

  fs::path program() const { return root_ / L"program" / L"zendrik-quarv.exe"; }
  fs::path markers() const { return root_ / L"markers"; }

  std::vector<std::string> markersLeft() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(markers())) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

 private:
  fs::path root_;
};

TEST(PlantedLibraries, NoneBesideTheProgramIsLoaded) {
  if (underWine()) {
    GTEST_SKIP() << "under Wine the system's libraries are Wine's own and ask for none of these "
                    "names beside the program: Wine maps its own copy of a library it ships even "
                    "where a file of that name lies beside the program, asks for the others "
                    "nowhere, and keeps no known-library list, so the program leaves no marker "
                    "here with or without its narrowed search; only Windows shows what its "
                    "loader and the browser control would map";
  }
  PlantedFolder folder;
  const fs::path built = ownFolder();
  fs::copy_file(built / L"zendrik-quarv.exe", folder.program());
  for (const wchar_t* name : kPlantedNames) {
    fs::copy_file(built / L"zq_marker.dll", folder.program().parent_path() / name);
  }
  ASSERT_TRUE(SetEnvironmentVariableW(L"ZQ_MARKER_FOLDER", folder.markers().c_str()));

  std::wstring commandLine = L"\"" + folder.program().wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(folder.program().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, folder.program().parent_path().c_str(), &startup, &started)) {
    DWORD code = GetLastError();
    if (code == kElevationRequired) {
      GTEST_SKIP() << "the program asks to run elevated: run this test elevated";
    }
    FAIL() << "the program did not start, error " << code;
  }
  CloseHandle(started.hThread);

  // Up with its window and control, then a while for the control's own
  // libraries to load, then closed as the user closes it.
  HWND window = nullptr;
  for (int i = 0; i < 600 && !window; ++i) {
    if (WaitForSingleObject(started.hProcess, 100) == WAIT_OBJECT_0) break;
    window = windowOf(started.dwProcessId);
  }
  if (window) {
    Sleep(3000);
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  DWORD status = 1;
  if (WaitForSingleObject(started.hProcess, 30000) != WAIT_OBJECT_0) {
    TerminateProcess(started.hProcess, 1);
    WaitForSingleObject(started.hProcess, 5000);
    ADD_FAILURE() << "the program did not end after its window was closed";
  }
  GetExitCodeProcess(started.hProcess, &status);
  CloseHandle(started.hProcess);
  SetEnvironmentVariableW(L"ZQ_MARKER_FOLDER", nullptr);

  EXPECT_TRUE(window) << "the program never showed its window (a planted library in place "
                         "of one that the system's libraries import stops it, exit status "
                      << status << ")";
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(folder.markersLeft(), std::vector<std::string>{}) << "planted libraries were loaded";
}

}  // namespace
}  // namespace zq::win32
