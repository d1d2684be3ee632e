/*
 * Starts the host in-process and checks what it does before and during the init handshake:
 * creating the application folder, aborting when that fails, and which page texts it answers. An
 * answered init yields exactly three scripts in order: a bind script, a sync script carrying the
 * data record, and init(). The tests address them by index, so each checks the script count first.
 * The expected sync script is rebuilt from the folder path by two helpers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace zq::test {
namespace {

// Takes a path that is already JSON-escaped. The record appears twice, since the script assigns it
// to api.data and then passes it to api.render when that exists. The other fields are empty, so
// this matches only a sync made before a call has changed them.
std::string expectedSync(const std::string& dataPathJson) {
  std::string json = "{\"DataPath\":\"" + dataPathJson + "\",\"OperativeSystem\":\"" +
#ifdef _WIN32
                     "windows"
#else
                     "linux"
#endif
                     +
                     "\",\"FileList\":\"\",\"ChosenFolder\":\"\",\"FileData\":\"\",\"Version\":8}";
  return "api.data=" + json + ";if(api.render){api.render(" + json + ");}";
}

// Doubles backslashes and nothing else; other characters, non-ASCII bytes included, are expected
// to reach the script unchanged.
std::string jsonPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

TEST(StartUp, FirstStartCreatesTheFolderAndLaterStartsKeepIt) {
  ScratchDir home;
  std::string folder = appFolder(home.path());
  ASSERT_FALSE(exists(folder));

  // The first pass finds no folder and the second finds the one just made; both must give the same
  // scripts.
  for (int start = 0; start < 2; ++start) {
    RunResult r = runTranscript({"init"}, {home.path()});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_TRUE(exists(folder)) << "start " << start;
    ASSERT_EQ(r.scripts.size(), 3u);
    EXPECT_EQ(r.scripts[1], expectedSync(jsonPath(folder)));
    EXPECT_EQ(r.scripts[2], "init()");
    EXPECT_TRUE(r.errors.empty()) << r.errors;
  }
  char last = folder.back();
  EXPECT_TRUE(last == '/' || last == '\\');
}

TEST(StartUp, AFileInPlaceOfTheFolderIsLeftAlone) {
  ScratchDir home;
  std::string folder = appFolder(home.path());
  // appFolder ends with a separator, which has to go before the name can be used for a plain file.
  std::string withoutSeparator = folder.substr(0, folder.size() - 1);
  // Only the parents are made, which leaves the last name free for the file.
  std::filesystem::create_directories(fsPath(withoutSeparator).parent_path());
  writeBytes(withoutSeparator, "not a folder");

  RunResult r = runTranscript({"init"}, {home.path()});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(readBytes(withoutSeparator), "not a folder");
  ASSERT_EQ(r.scripts.size(), 3u);
  EXPECT_EQ(r.scripts[1], expectedSync(jsonPath(folder)));
}

TEST(StartUp, AFolderThatCannotBeCreatedAbortsWithStatusTwo) {
#ifdef _WIN32
  // A drive that does not exist: the query says "not found", creation fails.
  std::string home = "Q:\\no-such-home";
#else
  // The process file system refuses new folders, even to the superuser.
  std::string home = "/proc/zq-no-such-home";
#endif
  RunResult r = runTranscript({"init"}, {home});
  EXPECT_EQ(r.exitStatus, 2);
  ASSERT_EQ(r.scripts.size(), 1u) << "the page is never bound";
  EXPECT_EQ(r.scripts[0], "alert(\"Unable to create application support directory, aborting.\")");
  EXPECT_NE(r.errors.find("can't create " + appFolder(home)), std::string::npos) << r.errors;
}

TEST(StartUp, DataPathKeepsSpacesAndNonAsciiLetters) {
  ScratchDir scratch;
  std::string home = scratch.path() + "/Zoë Ångström home";
#ifdef _WIN32
  home = scratch.path() + "\\Zoë Ångström home";
#endif
  std::filesystem::create_directories(fsPath(home));
  RunResult r = runTranscript({"init"}, {home});
  EXPECT_EQ(r.exitStatus, 0);
  ASSERT_EQ(r.scripts.size(), 3u);
  EXPECT_EQ(r.scripts[1], expectedSync(jsonPath(appFolder(home))));
}

TEST(Handshake, OnlyTheExactTextInitIsAnswered) {
  ScratchDir home;
  // The last text is a well-formed call, but without an earlier init it gets neither a callback
  // nor a sync.
  RunResult r = runTranscript({"Init", "init ", "", "\"init\"", " init",
                               R"({"scope":"api","method":"OpenDataFolder","params":[]})"},
                              {home.path()});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_TRUE(r.scripts.empty());
}

TEST(Handshake, TextsFromAnotherOriginNeverReachTheHost) {
  ScratchDir home;
  RunOptions options{home.path()};
  options.origin = "https://elsewhere.example/page.html";
  RunResult r = runTranscript({"init"}, options);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_TRUE(r.scripts.empty());
}

TEST(Handshake, SecondInitBindsAgainAndCallsRunOnce) {
  ScratchDir home;
  RunResult r = runTranscript(
      {"init", "init", R"({"scope":"api","method":"PromptForFolder","params":[]})"}, {home.path()});
  // Two handshakes of three scripts each (0 to 2 and 3 to 5), then one callback and one sync from
  // the call: 3 + 3 + 2 = 8. A call run once per binding would add more.
  ASSERT_EQ(r.scripts.size(), 8u);
  EXPECT_EQ(r.scripts[2], "init()");
  EXPECT_EQ(r.scripts[3], r.scripts[0]) << "the same bind script again";
  EXPECT_EQ(r.scripts[5], "init()");
  // No folder answers were given, so the dialog cancels. The record therefore stays as it was, and
  // script 7 can equal the sync of the second handshake.
  EXPECT_EQ(r.scripts[6], "api.promptForFolderOnError()");
  EXPECT_EQ(r.scripts[7], r.scripts[4]) << "one sync script after the call";
}

}  // namespace
}  // namespace zq::test
