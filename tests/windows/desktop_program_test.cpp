// How the elevated host starts the desktop's programs: through the desktop's
// shell, from the system's folders, and directly only when no shell answers.

#include "platform/win32/desktop_program.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "under_wine.h"

namespace zq::win32 {
namespace {

namespace fs = std::filesystem;

std::wstring folderOf(UINT (*query)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH];
  UINT n = query(buffer, MAX_PATH);
  std::wstring folder(buffer, n);
  if (folder.back() != L'\\') folder += L'\\';
  return folder;
}

// Records every request that reaches either way of starting.
struct Recorder {
  struct Request {
    std::wstring program;
    std::wstring parameters;        // for the shell
    std::vector<std::string> args;  // for the direct start
    bool wait = false;
  };
  std::vector<Request> shell;
  std::vector<Request> direct;
  std::vector<std::string> traces;
  bool shellAnswers = true;
  HRESULT shellResult = S_OK;

  DesktopStarters starters() {
    DesktopStarters s;
    s.shell = [this](const std::wstring& program, const std::wstring& parameters) {
      shell.push_back({program, parameters, {}, false});
      DesktopStart start;
      start.shellAnswered = shellAnswers;
      if (!shellAnswers) start.error = Error::make("desktop shell: no desktop window");
      if (FAILED(shellResult)) start.error = Error::make("the shell refused");
      return start;
    };
    s.direct = [this](const std::wstring& program, const std::vector<std::string>& args,
                      bool wait) {
      direct.push_back({program, {}, args, wait});
      return Error{};
    };
    return s;
  }
  std::function<void(const std::string&)> trace() {
    return [this](const std::string& line) { traces.push_back(line); };
  }
};

// A folder on PATH holding programs of the same names: the host must not
// take them.
class DesktopProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    planted = fs::temp_directory_path() / ("zq-planted-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(planted);
    for (const char* name : {"rundll32.exe", "explorer.exe"}) std::ofstream(planted / name) << "x";
    oldPath.resize(32767);
    oldPath.resize(GetEnvironmentVariableW(L"PATH", oldPath.data(), 32767));
    SetEnvironmentVariableW(L"PATH", planted.wstring().c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"PATH", oldPath.c_str());
    fs::remove_all(planted);
  }
  fs::path planted;
  std::wstring oldPath;
};

TEST_F(DesktopProgram, TakesTheShellWayWithTheProgramsOfTheSystemFolders) {
  const std::wstring system = folderOf(GetSystemDirectoryW);
  const std::wstring windows = folderOf(GetSystemWindowsDirectoryW);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::wstring program;
    std::wstring parameters;
  };
  const Case cases[] = {
      {"rundll32",
       {"url.dll,FileProtocolHandler", "https://example.com/a%20b"},
       system + L"rundll32.exe",
       L"url.dll,FileProtocolHandler https://example.com/a%20b"},
      {"explorer",
       {"C:\\Users\\a b\\AppData\\Local\\ZendrikQuarv\\"},
       windows + L"explorer.exe",
       L"\"C:\\Users\\a b\\AppData\\Local\\ZendrikQuarv\\\\\""},
      {"rundll32",
       {"url.dll,FileProtocolHandler", ""},
       system + L"rundll32.exe",
       L"url.dll,FileProtocolHandler \"\""},
  };
  for (const Case& c : cases) {
    Recorder r;
    EXPECT_FALSE(startDesktopProgram(r.starters(), c.name, c.args, true, r.trace())) << c.name;
    ASSERT_EQ(r.shell.size(), 1u) << c.name;
    EXPECT_EQ(r.shell[0].program, c.program) << c.name;
    EXPECT_EQ(r.shell[0].parameters, c.parameters) << c.name;
    EXPECT_TRUE(r.direct.empty()) << c.name;
    EXPECT_TRUE(r.traces.empty()) << c.name;
  }
}

TEST_F(DesktopProgram, StartsDirectlyAndSaysSoOnlyWhenNoShellAnswers) {
  Recorder r;
  r.shellAnswers = false;
  EXPECT_FALSE(startDesktopProgram(r.starters(), "explorer", {"C:\\x\\"}, true, r.trace()));
  ASSERT_EQ(r.direct.size(), 1u);
  EXPECT_EQ(r.direct[0].program, folderOf(GetSystemWindowsDirectoryW) + L"explorer.exe");
  EXPECT_EQ(r.direct[0].args, std::vector<std::string>{"C:\\x\\"});
  EXPECT_TRUE(r.direct[0].wait);
  ASSERT_EQ(r.traces.size(), 1u);
  EXPECT_NE(r.traces[0].find("no desktop shell answered"), std::string::npos) << r.traces[0];

  // A shell that answered but could not start the program is the outcome:
  // the program is never started elevated in its place.
  Recorder refused;
  refused.shellResult = E_ACCESSDENIED;
  EXPECT_TRUE(startDesktopProgram(refused.starters(), "rundll32", {"x"}, false, refused.trace()));
  EXPECT_TRUE(refused.direct.empty());
  EXPECT_TRUE(refused.traces.empty());
}

TEST_F(DesktopProgram, RefusesOtherProgramsAndNulCharacters) {
  for (const std::string name : {"cmd", "powershell", "rundll32.exe", "", "notepad"}) {
    Recorder r;
    EXPECT_TRUE(startDesktopProgram(r.starters(), name, {}, false, r.trace())) << name;
    EXPECT_TRUE(r.shell.empty() && r.direct.empty()) << name;
  }
  Recorder r;
  EXPECT_TRUE(
      startDesktopProgram(r.starters(), "explorer", {std::string("a\0b", 3)}, false, r.trace()));
  EXPECT_TRUE(r.shell.empty() && r.direct.empty());
}

bool tokenIsElevated(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                  elevation.TokenIsElevated;
  CloseHandle(token);
  return elevated;
}

// The real desktop shell starts a probe that writes whether its own token is
// elevated. Wine runs no desktop shell view here and models no elevation, so
// the check of the token shows only on real Windows, run elevated.
TEST(DesktopShell, StartsTheProgramWithTheUsersOwnRights) {
  const fs::path out = fs::temp_directory_path() /
                       ("zq-elevation-" + std::to_string(GetCurrentProcessId()) + ".txt");
  fs::remove(out);
  DesktopStart start =
      startOnDesktop(fs::absolute(ZQ_ELEVATION_PROBE).wstring(), L"\"" + out.wstring() + L"\"");
  if (!start.shellAnswered) {
    GTEST_SKIP() << "no desktop shell answered (" << start.error.text()
                 << "); only a signed-in Windows desktop has one";
  }
  ASSERT_FALSE(start.error) << start.error.text();
  std::string seen;
  for (int i = 0; i < 200 && seen.empty(); ++i) {
    Sleep(100);
    std::ifstream(out) >> seen;
  }
  fs::remove(out);
  ASSERT_FALSE(seen.empty()) << "the probe did not run";
  if (underWine()) GTEST_SKIP() << "Wine models no elevation: the token shows only on Windows";
  if (!tokenIsElevated(GetCurrentProcess())) {
    GTEST_SKIP() << "the test runs unelevated, so it cannot tell the shell's rights from its own";
  }
  EXPECT_EQ(seen, "unelevated");
}

}  // namespace
}  // namespace zq::win32
