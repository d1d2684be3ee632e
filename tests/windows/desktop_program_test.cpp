// How the elevated host starts the desktop's programs: through the desktop's
// shell alone, from the system's folders; without a shell, not at all.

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

// Records every request that reaches the shell, and the pauses between.
struct Recorder {
  struct Request {
    std::wstring program;
    std::wstring parameters;
  };
  std::vector<Request> shell;
  int pauses = 0;
  int shellAnswersFrom = 0;  // the attempt (counted from 0) from which a shell answers
  HRESULT shellResult = S_OK;

  DesktopStarters starters() {
    DesktopStarters s;
    s.shell = [this](const std::wstring& program, const std::wstring& parameters) {
      DesktopStart start;
      start.shellAnswered = static_cast<int>(shell.size()) >= shellAnswersFrom;
      shell.push_back({program, parameters});
      if (!start.shellAnswered) start.error = Error::make("desktop shell: no desktop window");
      if (start.shellAnswered && FAILED(shellResult))
        start.error = Error::make("the shell refused");
      return start;
    };
    s.pause = [this] { ++pauses; };
    return s;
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
    EXPECT_FALSE(startDesktopProgram(r.starters(), c.name, c.args)) << c.name;
    ASSERT_EQ(r.shell.size(), 1u) << c.name;
    EXPECT_EQ(r.shell[0].program, c.program) << c.name;
    EXPECT_EQ(r.shell[0].parameters, c.parameters) << c.name;
    EXPECT_EQ(r.pauses, 0) << c.name;
  }
}

// A program of the user can end the desktop's shell on purpose: the host
// waits a moment for a shell to come back, and then starts nothing. The
// starters hold no other way to start a program, so no answer of the shell
// can lead to a start with the host's rights.
TEST_F(DesktopProgram, WithoutAShellWaitsAMomentThenStartsNothing) {
  struct Case {
    int answersFrom;  // the attempt from which a shell answers; 99: never
    HRESULT result;
    bool fails;
    std::size_t asked;
  };
  const Case cases[] = {
      {99, S_OK, true, 8},           // never back: eight attempts, then a failure
      {3, S_OK, false, 4},           // back at the fourth attempt: started there
      {0, E_ACCESSDENIED, true, 1},  // answered but refused: that is the outcome
      {2, E_ACCESSDENIED, true, 3},
  };
  for (const Case& c : cases) {
    Recorder r;
    r.shellAnswersFrom = c.answersFrom;
    r.shellResult = c.result;
    Error e = startDesktopProgram(r.starters(), "explorer", {"C:\\x\\"});
    EXPECT_EQ(static_cast<bool>(e), c.fails) << c.answersFrom;
    EXPECT_EQ(r.shell.size(), c.asked) << c.answersFrom;
    EXPECT_EQ(r.pauses, static_cast<int>(c.asked) - 1) << c.answersFrom;
    if (c.answersFrom == 99) {
      EXPECT_NE(e.text().find("no desktop shell answered"), std::string::npos) << e.text();
    }
  }
}

TEST_F(DesktopProgram, RefusesOtherProgramsAndNulCharacters) {
  for (const std::string name : {"cmd", "powershell", "rundll32.exe", "", "notepad"}) {
    Recorder r;
    EXPECT_TRUE(startDesktopProgram(r.starters(), name, {})) << name;
    EXPECT_TRUE(r.shell.empty()) << name;
  }
  Recorder r;
  EXPECT_TRUE(startDesktopProgram(r.starters(), "explorer", {std::string("a\0b", 3)}));
  EXPECT_TRUE(r.shell.empty());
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
