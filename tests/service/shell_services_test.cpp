#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/handler_address.h"
#include "harness.h"
#include "test_support.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

RunOptions optionsFor(const ScratchDir& home, const fs::path& programs = {}) {
  RunOptions options;
  options.home = home.path();
#ifdef _WIN32
  // Windows takes its desktop programs from the system's folders, never
  // from PATH: the stand-ins come in through the host's program folder.
  options.programFolder = programs.string();
#else
  (void)programs;
#endif
  return options;
}

#ifdef _WIN32
const char* const kFileManager = "explorer";
const char* const kHandler = "rundll32";
const Invocation kHandlerArgs = {"rundll32", "url.dll,FileProtocolHandler"};
#else
const char* const kFileManager = "xdg-open";
const char* const kHandler = "xdg-open";
const Invocation kHandlerArgs = {"xdg-open"};
#endif

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string call(const std::string& method, const std::vector<std::string>& params = {}) {
  std::string text = R"({"scope":"api","method":")" + method + R"(","params":[)";
  for (std::size_t i = 0; i < params.size(); ++i) text += (i ? "," : "") + jsonString(params[i]);
  return text + "]}";
}

// On Windows only the desktop's shell starts programs for the host; a test
// prefix runs none, so there the stand-ins never start.
bool programsStart() {
#ifdef _WIN32
  return GetShellWindow() != nullptr;
#else
  return true;
#endif
}
#define SKIP_WITHOUT_SHELL()                                                           \
  if (!programsStart())                                                                \
  GTEST_SKIP() << "no desktop shell runs, and without one the host starts no program " \
                  "(ShellServices.WithoutADesktopShellNothingStarts)"

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

bool isSync(const std::string& script) { return script.rfind("api.data=", 0) == 0; }

// The scripts a call evaluated besides the sync step, after the handshake.
std::vector<std::string> callbacks(const RunResult& r) {
  std::vector<std::string> out;
  for (std::size_t i = 3; i < r.scripts.size(); ++i) {
    if (!isSync(r.scripts[i])) out.push_back(r.scripts[i]);
  }
  return out;
}

// The programs that the host may start are stand-ins that record their
// arguments, alone on PATH.
class ShellServices : public ::testing::Test {
 protected:
  ScratchDir home;
  TempFolder scratch;
  fs::path record = scratch.path() / "record.bin";
  fs::path bin = scratch.path() / "bin";
  ScopedEnv recordFile{"ZQ_RECORD_FILE", record.string()};
  ScopedEnv path{"PATH", bin.string()};
  ScopedEnv exitStatus{"ZQ_RECORD_EXIT", std::nullopt};
  ScopedEnv gate{"ZQ_RECORD_GATE", std::nullopt};

  void SetUp() override {
    installRecorder(bin, kFileManager);
    if (std::string(kHandler) != kFileManager) installRecorder(bin, kHandler);
  }

  std::vector<Invocation> waitForInvocations(std::size_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (readInvocations(record).size() < n && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return readInvocations(record);
  }
};

TEST_F(ShellServices, OpenDataFolderShowsTheFolderAndReportsNothing) {
  SKIP_WITHOUT_SHELL();
  RunResult r = runTranscript({"init", call("OpenDataFolder")}, optionsFor(home, bin));
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_TRUE(callbacks(r).empty());
  EXPECT_TRUE(isSync(r.scripts.back()));
  // Started through a desktop shell, the file manager is not waited for.
  const auto calls = waitForInvocations(1);
  ASSERT_EQ(calls.size(), 1u) << joined(r.traces);
  EXPECT_EQ(calls[0], (Invocation{kFileManager, appFolder(home.path())}));
}

TEST_F(ShellServices, OpenDataFolderIgnoresAFailingFileManager) {
  SKIP_WITHOUT_SHELL();
  ScopedEnv status("ZQ_RECORD_EXIT", "1");
  RunResult r = runTranscript({"init", call("OpenDataFolder"), call("OpenDataFolder")},
                              optionsFor(home, bin));
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_TRUE(callbacks(r).empty());
  EXPECT_EQ(waitForInvocations(2).size(), 2u);
}

TEST_F(ShellServices, OpenDataFolderStartsNothingWhenTheFolderIsGone) {
  // The page moves the application folder away first.
  const std::string folder = appFolder(home.path());
  const std::string away = (scratch.path() / "away").string();
  RunResult r =
      runTranscript({"init", call("MoveFile", {folder.substr(0, folder.size() - 1), away}),
                     call("OpenDataFolder")},
                    optionsFor(home, bin));
  EXPECT_EQ(r.exitStatus, 0);
  ASSERT_FALSE(exists(folder));
  EXPECT_FALSE(fs::exists(record));
  EXPECT_EQ(callbacks(r),
            (std::vector<std::string>{"api.moveFileStart()", "api.moveFileOnSuccess()"}));
}

TEST_F(ShellServices, OpenBrowserHandsOnWebAndMailAddressesWithoutWaiting) {
  SKIP_WITHOUT_SHELL();
  const fs::path open = scratch.path() / "gate";
  ScopedEnv gated("ZQ_RECORD_GATE", open.string());
  const std::vector<std::string> urls = {"https://example.com/a b?q=\"1\"", "HTTP://example.com",
                                         "mailto:someone@example.com"};
  std::vector<std::string> invokes = {"init"};
  for (const auto& url : urls) invokes.push_back(call("OpenBrowser", {url}));
  RunResult r = runTranscript(invokes, optionsFor(home, bin));

  // Every handler is still held at its gate: the host did not wait for them.
  EXPECT_FALSE(fs::exists(record));
  putFile(open, "");
  auto calls = waitForInvocations(urls.size());
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_TRUE(callbacks(r).empty());
  EXPECT_TRUE(r.traces.empty()) << joined(r.traces);
  ASSERT_EQ(calls.size(), urls.size());
  std::vector<Invocation> expected;
  for (const auto& url : urls) {
    Invocation one = kHandlerArgs;
#ifdef _WIN32
    // The Windows handler takes its command line unsplit: the address comes
    // percent-encoded instead of quoted.
    one.push_back(addressForHandler(url));
#else
    one.push_back(url);
#endif
    expected.push_back(one);
  }
  // The handlers ran side by side; their order of recording is theirs.
  std::sort(calls.begin(), calls.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(calls, expected);
}

TEST_F(ShellServices, OpenBrowserRefusesOtherTexts) {
  const std::vector<std::string> texts = {
      "",
      "file:///etc/passwd",
      "C:\\Windows\\System32\\calc.exe",
      "calc",
      "javascript:alert(1)",
      "http:/example.com",
      "https:///x",
      "mailto:",
      "ftp://example.com",
      "https://x.example/\na",
  };
  std::vector<std::string> invokes = {"init"};
  for (const auto& text : texts) invokes.push_back(call("OpenBrowser", {text}));
  RunResult r = runTranscript(invokes, optionsFor(home, bin));
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_TRUE(callbacks(r).empty());
  EXPECT_EQ(r.traces.size(), texts.size());
  for (const auto& line : r.traces) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a wrongly started one would show
  EXPECT_FALSE(fs::exists(record));
}

TEST_F(ShellServices, OpenBrowserWithoutAHandlerTracesAndGoesOn) {
  fs::remove_all(bin);
  RunResult r =
      runTranscript({"init", call("OpenBrowser", {"https://example.com"}), call("PromptForFolder")},
                    optionsFor(home, bin));
  EXPECT_EQ(r.exitStatus, 0);
  const std::vector<std::string>& traces = r.traces;
  ASSERT_EQ(traces.size(), 1u) << joined(r.traces);
  EXPECT_NE(traces[0].find(kHandler), std::string::npos) << traces[0];
  // The host still answers the next call.
  EXPECT_EQ(callbacks(r), std::vector<std::string>{"api.promptForFolderOnError()"});
}

#ifdef _WIN32
// A program of the user can end the desktop's shell: the elevated host then
// starts nothing (it has no other way to start a program), says so in a
// trace line, and answers the page's next call as after a failed start.
TEST_F(ShellServices, WithoutADesktopShellNothingStarts) {
  if (programsStart()) GTEST_SKIP() << "a desktop shell runs here";
  RunResult r =
      runTranscript({"init", call("OpenDataFolder"), call("OpenBrowser", {"https://example.com"}),
                     call("PromptForFolder")},
                    optionsFor(home, bin));
  EXPECT_EQ(r.exitStatus, 0);
  ASSERT_EQ(r.traces.size(), 2u) << joined(r.traces);
  EXPECT_NE(r.traces[0].find("openDataFolder: "), std::string::npos) << r.traces[0];
  for (const std::string& line : r.traces) {
    EXPECT_NE(line.find("no desktop shell answered"), std::string::npos) << line;
  }
  EXPECT_EQ(callbacks(r), std::vector<std::string>{"api.promptForFolderOnError()"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a wrongly started one would show
  EXPECT_FALSE(fs::exists(record));
}
#endif

std::string chosenInSync(const std::string& sync) {
  const std::string key = "\"ChosenFolder\":";
  auto at = sync.find(key);
  if (at == std::string::npos) return "<none>";
  auto end = sync.find("\",\"FileData\"", at);
  return sync.substr(at + key.size() + 1, end - at - key.size() - 1);
}

TEST_F(ShellServices, PromptForFolderAnswersInOrder) {
  RunOptions options = optionsFor(home, bin);
  options.folderAnswers = {"C:\\Data\\Songs", "D:\\", std::nullopt, ""};
  RunResult r =
      runTranscript({"init", call("PromptForFolder"), call("PromptForFolder"),
                     call("PromptForFolder"), call("PromptForFolder"), call("PromptForFolder")},
                    options);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(callbacks(r),
            (std::vector<std::string>{
                R"(api.data.ChosenFolder="C:\\Data\\Songs")", "api.promptForFolderOnSuccess()",
                R"(api.data.ChosenFolder="D:\\")", "api.promptForFolderOnSuccess()",
                "api.promptForFolderOnError()",  // cancel
                "api.promptForFolderOnError()",  // an empty path is no folder
                "api.promptForFolderOnError()",  // no answer left
            }));
  std::vector<std::string> chosen;
  for (std::size_t i = 3; i < r.scripts.size(); ++i) {
    if (isSync(r.scripts[i])) chosen.push_back(chosenInSync(r.scripts[i]));
  }
  // The record holds the escaped path, which the JSON form escapes again;
  // a cancel keeps the earlier choice.
  EXPECT_EQ(chosen, (std::vector<std::string>{R"(C:\\\\Data\\\\Songs)", R"(D:\\\\)", R"(D:\\\\)",
                                              R"(D:\\\\)", R"(D:\\\\)"}));
}

TEST_F(ShellServices, PromptForFolderKeepsTheAssignmentWellFormed) {
  // Linux folder names may hold quotes, line breaks and line separators.
  RunOptions options = optionsFor(home, bin);
  options.folderAnswers = {"/tmp/a \"b\"\nc\xE2\x80\xA8"};
  RunResult r = runTranscript({"init", call("PromptForFolder")}, options);
  EXPECT_EQ(callbacks(r),
            (std::vector<std::string>{R"(api.data.ChosenFolder="/tmp/a \"b\"\nc\u2028")",
                                      "api.promptForFolderOnSuccess()"}));
}

}  // namespace
}  // namespace zq::test
