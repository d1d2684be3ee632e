/*
 * Starts a small recorder program through platform::startProgram and reads back what it wrote to
 * the record file. The tests steer the recorder through environment variables, which name the
 * record file, the exit status and a gate file that holds it back. An absent or empty record thus
 * means that nothing has been recorded yet. Covered are the passing of arguments, the reported
 * exit status, the search in PATH and the return without waiting.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "test_support.h"

#ifndef _WIN32
#include <sys/wait.h>

#include <cerrno>
#endif

namespace zq {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempFolder;

class ProgramStart : public ::testing::Test {
 protected:
  TempFolder scratch;
  // The order of these members counts: record is built from scratch, and recordFile from record.
  fs::path record = scratch.path() / "record.bin";
  ScopedEnv recordFile{"ZQ_RECORD_FILE", record.string()};
  ScopedEnv exitStatus{"ZQ_RECORD_EXIT", std::nullopt};
  ScopedEnv gate{"ZQ_RECORD_GATE", std::nullopt};
  const std::string recorder = test::recorderPath();
};

// The arguments arrive exactly as given: on Windows this checks the quoting
// of the command line against the system's own splitting.
TEST_F(ProgramStart, ArgumentsArriveUnchanged) {
  const std::vector<std::string> args = {
      "plain",
      "",
      "two words",
      "tab\there",
      "say \"hi\"",
      "a\\\"b",
      "a\\\\\"b",
      "C:\\My Dir\\",
      "C:\\dir\\",
      "trail\\\\",
      "\"",
      "\\",
      "url.dll,FileProtocolHandler",
      "https://x.example/a b?q=1&r=\"2\"",
      "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",
  };
  // Waiting for the end means that the record is complete when it is read.
  ASSERT_FALSE(platform::startProgram(recorder, args, true)) << recorder;
  const auto calls = test::readInvocations(record);
  ASSERT_EQ(calls.size(), 1u);
  // The first item of a call is the program's name, so the comparison starts at the second.
  EXPECT_EQ(std::vector<std::string>(calls[0].begin() + 1, calls[0].end()), args);
}

TEST_F(ProgramStart, WaitingReportsTheExitStatus) {
  ScopedEnv status("ZQ_RECORD_EXIT", "3");
  Error error = platform::startProgram(recorder, {"x"}, true);
  ASSERT_TRUE(error);
  EXPECT_EQ(error.code(), 3);
  // A program that ran and failed must not look like one that was missing.
  EXPECT_FALSE(error.isNotFound());
  EXPECT_EQ(test::readInvocations(record).size(), 1u);  // it did run

  // Without waiting, the status is never looked at.
  EXPECT_FALSE(platform::startProgram(recorder, {"x"}, false));
}

// PATH names a folder without the program, and both ways of starting must report that: the failure
// does not come from waiting.
TEST_F(ProgramStart, MissingProgramIsANotFoundFailure) {
  ScopedEnv path("PATH", scratch.str());
  Error error = platform::startProgram("zq-no-such-program", {}, true);
  EXPECT_TRUE(error.isNotFound()) << error.text();
  EXPECT_TRUE(platform::startProgram("zq-no-such-program", {}, false).isNotFound());
}

TEST_F(ProgramStart, LooksInPathButNeverInTheCurrentFolder) {
  const fs::path bin = scratch.path() / "bin";
  const fs::path here = scratch.path() / "here";
  test::installRecorder(bin, "zq-found");
  test::installRecorder(here, "zq-here");
  const fs::path before = fs::current_path();
  fs::current_path(here);
#ifdef _WIN32
  const std::string list = ";.;here;" + bin.string();
#else
  const std::string list = ":.:here:" + bin.string();
#endif
  // The empty and relative items stand before bin, so finding zq-found shows that they are passed
  // over and do not end the search.
  ScopedEnv path("PATH", list);
  Error inHere = platform::startProgram("zq-here", {}, true);
  Error inBin = platform::startProgram("zq-found", {"1"}, true);
  // Put back before the ASSERT lines, which may leave the test.
  fs::current_path(before);

  EXPECT_TRUE(inHere.isNotFound()) << inHere.text();
  ASSERT_FALSE(inBin) << inBin.text();
  const auto calls = test::readInvocations(record);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (test::Invocation{"zq-found", "1"}));
}

#ifdef _WIN32
TEST_F(ProgramStart, TriesTheExtensionsOfPathext) {
  const fs::path bin = scratch.path() / "bin";
  test::installRecorder(bin, "zq-tool");
  ScopedEnv path("PATH", bin.string());
  {
    ScopedEnv ext("PATHEXT", ".COM;.EXE");
    EXPECT_FALSE(platform::startProgram("zq-tool", {}, true));
    EXPECT_FALSE(platform::startProgram("zq-tool.exe", {}, true));
  }
  {
    // The installed file is an .exe, so with .COM alone the bare name finds nothing and the count
    // below stays at two.
    ScopedEnv ext("PATHEXT", ".COM");
    EXPECT_TRUE(platform::startProgram("zq-tool", {}, true).isNotFound());
  }
  EXPECT_EQ(test::readInvocations(record).size(), 2u);
}

TEST_F(ProgramStart, BatchFilesAreNeverStarted) {
  // Their command line would reach the command interpreter unquoted.
  const fs::path bin = scratch.path() / "bin";
  test::putFile(bin / "zq-script.bat", "@echo off\r\necho ran> \"" + record.string() + "\"\r\n");
  ScopedEnv path("PATH", bin.string());
  // .BAT is listed so that the extension alone does not keep the script from being found; it would
  // write the record file if it ran.
  ScopedEnv ext("PATHEXT", ".COM;.EXE;.BAT;.CMD");
  EXPECT_TRUE(platform::startProgram("zq-script", {"&calc"}, true));
  EXPECT_TRUE(platform::startProgram((bin / "zq-script.bat").string(), {}, true));
  EXPECT_FALSE(fs::exists(record));
}
#endif

TEST_F(ProgramStart, WithoutWaitingReturnsWhileTheProgramRuns) {
  const fs::path open = scratch.path() / "gate";
  ScopedEnv gated("ZQ_RECORD_GATE", open.string());
  ASSERT_FALSE(platform::startProgram(recorder, {"late"}, false));
  // The program is still held at its gate, so it has recorded nothing.
  EXPECT_FALSE(fs::exists(record));
  test::putFile(open, "");

  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (test::readInvocations(record).empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(test::readInvocations(record).size(), 1u);

#ifndef _WIN32
  // The ended program is collected: no zombie child remains (looked at
  // without collecting it here).
  bool reaped = false;
  while (!reaped && std::chrono::steady_clock::now() < until) {
    siginfo_t info{};
    int rc = waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT);
    // waitid returns 0 while a child still runs or has ended uncollected; ECHILD means that no
    // child is left at all.
    reaped = rc == -1 && errno == ECHILD;
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(reaped);
#endif
}

}  // namespace
}  // namespace zq
