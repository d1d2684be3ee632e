/*
 * Sends invoke texts to the host and compares the scripts it evaluates, in exact order, with
 * expected lists, then looks at the bytes and folder entries left on disk. The free functions
 * build the request texts, the fixture's run() puts "init" in front of them and starts one host
 * per call, and afterInit() cuts off the handshake and shortens the sync scripts. The expected
 * lists end each request with one sync, so a script's place tells which request caused it. The
 * scratch home belongs to the fixture, so files written by one run() are still there for the next
 * in the same test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/json_writer.h"
#include "harness.h"

// The file services driven by invoke texts alone, with the platform's own
// paths, separators and not-found codes.
namespace zq::test {
namespace {

#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

// Gives a whole JSON string literal with its quotes, because the callers join it straight to
// brackets and commas. A Windows separator in a name has to be escaped here too, or the request
// would not be valid JSON.
std::string str(std::string_view s) {
  std::string out;
  appendJsonString(out, s);
  return out;
}

// The order in params is name, data, flag: writeFile("f.txt", "new", false) gives
// {"scope":"api","method":"WriteFile","params":["f.txt","new",false]}.
std::string writeFile(std::string_view name, std::string_view data, bool binary) {
  return "{\"scope\":\"api\",\"method\":\"WriteFile\",\"params\":[" + str(name) + "," + str(data) +
         (binary ? ",true]}" : ",false]}");
}
std::string readFile(std::string_view name) {
  return "{\"scope\":\"api\",\"method\":\"ReadFile\",\"params\":[" + str(name) + "]}";
}
// The tests pass a full path here, while the names given to writeFile() and readFile() are
// relative to the application folder.
std::string readDirectory(std::string_view path) {
  return "{\"scope\":\"api\",\"method\":\"ReadDirectory\",\"params\":[" + str(path) + "]}";
}

// The scripts after the handshake, each sync script shown as "sync".
std::vector<std::string> afterInit(const RunResult& r) {
  std::vector<std::string> out;
  // The handshake accounts for the first three scripts, so the requests begin at index 3. A run
  // that stopped earlier gives an empty list, and the comparison then fails instead of reading
  // past the end.
  for (std::size_t i = 3; i < r.scripts.size(); ++i) {
    // A search backwards from position 0 can match only at the start. "api.data.FileData = ..." is
    // kept in full because a dot, not "=", follows "api.data". The sync text itself holds the
    // scratch path, which differs from run to run.
    out.push_back(r.scripts[i].rfind("api.data={", 0) == 0 ? "sync" : r.scripts[i]);
  }
  return out;
}

using Scripts = std::vector<std::string>;

class FileAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = appFolder(home.path());
    // Made before the host starts, since tests put files here first and entries() throws if the
    // folder is missing.
    std::filesystem::create_directories(folder);
  }
  RunResult run(std::vector<std::string> texts) {
    // "init" must be the first text: it binds the page, and afterInit() counts on its scripts
    // leading the list. The vector is a copy, so the caller's texts stay as they were.
    texts.insert(texts.begin(), "init");
    RunOptions options;
    options.home = home.path();
    RunResult r = runTranscript(texts, options);
    EXPECT_EQ(r.exitStatus, 0);
    // The harness sorts trace lines into a separate list, so they do not fail a run; other text
    // from the error sink does.
    EXPECT_TRUE(r.errors.empty()) << r.errors;
    return r;
  }
  // Names of the direct entries, files and folders alike, so a leftover temporary file shows up in
  // a comparison.
  std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      // u8string() gives UTF-8 on both platforms, where string() would depend on the Windows code
      // page. Its characters are char8_t, hence the copy through iterators.
      const auto u8 = e.path().filename().u8string();
      out.emplace_back(u8.begin(), u8.end());
    }
    // The iterator promises no order, and the expected lists are in byte order.
    std::sort(out.begin(), out.end());
    return out;
  }
  ScratchDir home;
  std::string folder;  // ends with the separator
};

const Scripts kWriteOk = {"api.writeFileStart()", "api.writeFileOnSuccess()", "sync"};
// The start callback comes before the outcome is known, so a refused write reports its start as
// well.
const Scripts kWriteError = {"api.writeFileStart()", "api.writeFileOnError()", "sync"};

TEST_F(FileAccess, TextWriteStoresTheBytesAndReadGivesThemBack) {
  const std::string content = "line 1\r\nit's \"q\" \\ \xe2\x80\xa8 \xc3\xa9";
  RunResult r = run({writeFile("notes.txt", content, false), readFile("notes.txt")});
  // The script literal stands in single quotes: the apostrophe is escaped and the double quotes
  // are not. U+2028 becomes an escape, while the two bytes of U+00E9 pass unchanged.
  EXPECT_EQ(afterInit(r), (Scripts{"api.writeFileStart()", "api.writeFileOnSuccess()", "sync",
                                   "api.readFileStart()",
                                   "api.data.FileData = 'line 1\\r\\nit\\'s \"q\" \\\\ \\u2028 "
                                   "\xc3\xa9';",
                                   "api.readFileOnSuccess()", "sync"}));
  EXPECT_EQ(readBytes(folder + "notes.txt"), content);
  // The sync carries the same text as JSON in double quotes, so here the apostrophe is bare.
  EXPECT_NE(r.scripts.back().find("\"FileData\":\"line 1\\r\\nit's"), std::string::npos);
}

TEST_F(FileAccess, ReplacingAFileLeavesNothingOfTheOldContent) {
  // Longer than the new text on purpose: writing over it without truncation would leave "newong
  // old content". The second write shows that empty data still creates a file.
  writeBytes(folder + "f.txt", "a long old content");
  RunResult r = run({writeFile("f.txt", "new", false), writeFile("g.txt", "", false)});
  EXPECT_EQ(afterInit(r), (Scripts{"api.writeFileStart()", "api.writeFileOnSuccess()", "sync",
                                   "api.writeFileStart()", "api.writeFileOnSuccess()", "sync"}));
  EXPECT_EQ(readBytes(folder + "f.txt"), "new");
  EXPECT_EQ(readBytes(folder + "g.txt"), "");
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"f.txt", "g.txt"}))
      << "no staging file left";
}

TEST_F(FileAccess, BinaryWritesDecodeTheDataUrlPayload) {
  struct Case {
    std::string dataUrl, bytes;
  } cases[] = {
      {"data:application/octet-stream;base64,AAEC/w==", std::string("\0\1\2\xff", 4)},
      {"data:;base64,", ""},
      {"data:;base64,TWFuIGlz\r\nIGRp\nc3Rp", "Man is disti"},
      {"data:;base64,TWE", "Ma"},  // the last group lacks only its padding
      {"base64-TWFu", "Man"},      // the character after the marker is not looked at
  };
  for (const Case& c : cases) {
    // Other content goes in before each case, so the case with an empty payload has to empty the
    // file and cannot pass by doing nothing.
    writeBytes(folder + "b.bin", "old content");
    RunResult r = run({writeFile("b.bin", c.dataUrl, true)});
    EXPECT_EQ(afterInit(r), kWriteOk) << c.dataUrl;
    EXPECT_EQ(readBytes(folder + "b.bin"), c.bytes) << c.dataUrl;
  }
  // Without the flag the data URL text itself is stored.
  run({writeFile("t.txt", "data:;base64,TWFu", false)});
  EXPECT_EQ(readBytes(folder + "t.txt"), "data:;base64,TWFu");
}

TEST_F(FileAccess, ABadDataUrlReportsAnErrorAndKeepsTheFile) {
  const std::string cases[] = {
      "data:;base64,TW u",      // a space
      "data:;base64,TQ==TWFu",  // text after padding
      "data:;base64,TWFuT",     // a group cut short
      "data:text/plain,Man",    // no marker
      "data:;base64",           // ends at the marker
      "xbase64",                // nothing after the character that follows it
  };
  for (const std::string& dataUrl : cases) {
    writeBytes(folder + "keep.bin", "precious");
    // Each bad text goes to an existing and to a new name: the first must keep its bytes, the
    // second must not appear, not even as an empty file.
    RunResult r = run({writeFile("keep.bin", dataUrl, true), writeFile("new.bin", dataUrl, true)});
    EXPECT_EQ(afterInit(r), (Scripts{"api.writeFileStart()", "api.writeFileOnError()", "sync",
                                     "api.writeFileStart()", "api.writeFileOnError()", "sync"}))
        << dataUrl;
    EXPECT_EQ(readBytes(folder + "keep.bin"), "precious") << dataUrl;
    EXPECT_EQ(entries(folder), std::vector<std::string>{"keep.bin"}) << dataUrl;
  }
}

TEST_F(FileAccess, EmptyNamesDoNothingButTheSync) {
  RunResult r = run({writeFile("", "x", false), readFile("")});
  // No callback runs at all, neither start nor error; one sync per request remains.
  EXPECT_EQ(afterInit(r), (Scripts{"sync", "sync"}));
  EXPECT_TRUE(entries(folder).empty());
}

TEST_F(FileAccess, AMissingFileEndsTheReadAfterItsStart) {
  writeBytes(folder + "there.txt", "kept");
  // Windows has one error code for a missing file and another for a missing folder on the way to
  // it. Both must end the read in the same way, with neither success nor error reported.
  const std::string inMissingFolder = std::string("no-dir") + kSep + "x.txt";
  RunResult r = run({readFile("there.txt"), readFile("missing.txt"), readFile(inMissingFolder)});
  EXPECT_EQ(afterInit(r), (Scripts{"api.readFileStart()", "api.data.FileData = 'kept';",
                                   "api.readFileOnSuccess()", "sync", "api.readFileStart()", "sync",
                                   "api.readFileStart()", "sync"}));
  EXPECT_NE(r.scripts.back().find("\"FileData\":\"kept\""), std::string::npos)
      << "FileData keeps its value";
}

TEST_F(FileAccess, FoldersWhereFilesAreExpectedAndMissingSubfolders) {
  std::filesystem::create_directories(folder + "sub");
  const std::string inMissingFolder = std::string("no-dir") + kSep + "a.txt";
  // The last request names the folder with a trailing separator, which leaves no file name to
  // write to.
  RunResult r =
      run({readFile("sub"), writeFile("sub", "x", false), writeFile(inMissingFolder, "x", false),
           writeFile("sub" + std::string(1, kSep), "x", false)});
  EXPECT_EQ(afterInit(r), (Scripts{"api.readFileStart()", "api.readFileOnError()", "sync",
                                   "api.writeFileStart()", "api.writeFileOnError()", "sync",
                                   "api.writeFileStart()", "api.writeFileOnError()", "sync",
                                   "api.writeFileStart()", "api.writeFileOnError()", "sync"}));
  EXPECT_TRUE(std::filesystem::is_directory(folder + "sub"));
  EXPECT_TRUE(entries(folder + "sub").empty());
  EXPECT_EQ(entries(folder), std::vector<std::string>{"sub"}) << "no folder is created";
}

TEST_F(FileAccess, NamesThatClimbOutAreRefusedAndThoseThatStayInAreNot) {
  std::filesystem::create_directories(folder + "sub");
  const std::string s(1, kSep);
  const std::string outsideFile = home.path() + s + "outside.txt";
  writeBytes(outsideFile, "secret");
  // On Linux the application folder lies three levels below home, so in the third request "sub/.."
  // cancels out and the other three ".." arrive at outside.txt, which exists. Its error therefore
  // comes from the refusal and not from absence. The last name is missing outside and still gives
  // an error, unlike a missing file inside, which ends silently.
  RunResult r = run({
      writeFile("sub" + s + ".." + s + "in.txt", "in", false),
      writeFile(".." + s + "escaped.txt", "x", false),
      readFile("sub/../../../../outside.txt"),
      readFile(".." + s + ".." + s + ".." + s + ".." + s + "outside.txt"),
      readFile(".." + s + "missing-outside.txt"),
  });
  EXPECT_EQ(afterInit(r), (Scripts{"api.writeFileStart()", "api.writeFileOnSuccess()", "sync",
                                   "api.writeFileStart()", "api.writeFileOnError()", "sync",
                                   "api.readFileStart()", "api.readFileOnError()", "sync",
                                   "api.readFileStart()", "api.readFileOnError()", "sync",
                                   "api.readFileStart()", "api.readFileOnError()", "sync"}));
  EXPECT_EQ(readBytes(folder + "in.txt"), "in");
  EXPECT_FALSE(exists(folder + ".." + s + "escaped.txt"));
  EXPECT_EQ(r.scripts.back().find("secret"), std::string::npos);
}

#ifndef _WIN32
// A link below the application folder (a program of the user may put one
// there, leading anywhere) is not read through, as it is not written
// through; the Windows link tables show the same with Wine's links.
TEST_F(FileAccess, ReadingRefusesALinkBelowTheFolder) {
  const std::string outside = home.path() + "/outside";
  std::filesystem::create_directories(outside);
  writeBytes(outside + "/secret.txt", "secret");
  std::filesystem::create_directory_symlink(outside, folder + "way");
  std::filesystem::create_symlink(outside + "/secret.txt", folder + "alias.txt");
  writeBytes(folder + "mine.txt", "mine");
  // The link is a folder on the way in the first name and the file itself in the second. The plain
  // file read last shows that the refusals do not affect later reads.
  RunResult r = run({readFile("way/secret.txt"), readFile("alias.txt"), readFile("mine.txt")});
  EXPECT_EQ(afterInit(r),
            (Scripts{"api.readFileStart()", "api.readFileOnError()", "sync", "api.readFileStart()",
                     "api.readFileOnError()", "sync", "api.readFileStart()",
                     "api.data.FileData = 'mine';", "api.readFileOnSuccess()", "sync"}));
  for (const std::string& script : r.scripts) EXPECT_EQ(script.find("secret"), std::string::npos);
}
#endif

TEST_F(FileAccess, ListingIsSortedByBytesAndFailuresGiveTheEmptyText) {
  const std::string dir = home.path() + kSep + "list";
  std::filesystem::create_directories(dir + kSep + "sub-folder");
  for (const char* name : {"alpha", "Zeta", "10", ".hidden", "a,b"})
    writeBytes(dir + kSep + name, "");
  const std::string empty = home.path() + kSep + "empty";
  std::filesystem::create_directories(empty);
  RunResult r = run({readDirectory(dir), readDirectory(empty), readDirectory(dir + kSep + "alpha"),
                     readDirectory(dir + kSep + "missing"), readDirectory("")});
  const Scripts failed = {"api.data.FileList=\"\";", "api.readDirectoryOnError();", "sync"};
  // Byte order puts "." before digits, digits before capitals and capitals before small letters;
  // "a,b" precedes "alpha" because a comma sorts below "l". Commas inside names are not escaped,
  // so the page cannot tell "a,b" from two entries.
  Scripts expected = {"api.data.FileList=\".hidden,10,Zeta,a,b,alpha,sub-folder\";",
                      "api.readDirectoryOnSuccess();",
                      "sync",
                      "api.data.FileList=\"\";",
                      "api.readDirectoryOnSuccess();",
                      "sync"};
  // The three failures are a file in place of a folder, a missing folder and an empty path. Their
  // list text equals that of an empty folder; only the callback tells them apart.
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), failed.begin(), failed.end());
  EXPECT_EQ(afterInit(r), expected);
}

TEST_F(FileAccess, ListingNamesAreWrittenAsLiterals) {
  const std::string dir = home.path() + kSep + "odd";
  std::filesystem::create_directories(dir);
  // Quote and backslash cannot stand in Windows names; the apostrophe can.
#ifdef _WIN32
  writeBytes(dir + kSep + "it's", "");
  const std::string literal = "\"it's\"";
#else
  writeBytes(dir + kSep + "a\"b\\c", "");
  const std::string literal = "\"a\\\"b\\\\c\"";
#endif
  RunResult r = run({readDirectory(dir)});
  // Stops the test before the index below would read from an empty list.
  ASSERT_GE(afterInit(r).size(), 1u);
  EXPECT_EQ(afterInit(r)[0], "api.data.FileList=" + literal + ";");
}

#ifdef _WIN32
TEST_F(FileAccess, WindowsSpellingsStayInsideTheFolder) {
  RunResult r = run({
      writeFile("dots.txt.", "d", false),         // Windows drops trailing dots
      writeFile("...", "x", false),               // the folder itself
      writeFile(".. \\escaped.txt", "x", false),  // refused, or a folder ".. " that is missing
      writeFile("C:\\escaped.txt", "x", false),
      writeFile("a.txt:stream", "x", false),
  });
  const Scripts v = afterInit(r);
  // Five writes give three scripts each. The outcome is the second of each three: index 1 for the
  // accepted name, then 4, 7, 10 and 13 for the refused ones.
  ASSERT_EQ(v.size(), 15u);
  EXPECT_EQ(v[1], "api.writeFileOnSuccess()");
  EXPECT_EQ(readBytes(folder + "dots.txt"), "d");
  for (std::size_t i = 4; i < v.size(); i += 3) EXPECT_EQ(v[i], "api.writeFileOnError()") << i;
  EXPECT_FALSE(exists(folder + "..\\escaped.txt"));
  // Also rules out an "a.txt" left behind by the name with a stream, since opening a stream
  // creates its file.
  EXPECT_EQ(entries(folder), std::vector<std::string>{"dots.txt"});
}
#endif

}  // namespace
}  // namespace zq::test
