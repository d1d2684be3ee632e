#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.h"

// The file services as a real page uses them: callbacks that log what they
// see, driven from init().
namespace zq::test {
namespace {

// Logs each callback with the field it concerns; `hex` shows a text as its
// UTF-16 code units so that every character is visible.
const std::string kPage = R"JS(
function hex(s) {
  var out = [];
  for (var i = 0; i < s.length; i++) out.push(s.charCodeAt(i).toString(16));
  return out.join(' ');
}
function log(s) { console.log(s); }
var api = {
  writeFileStart: function() { log('writeFileStart'); },
  writeFileOnSuccess: function() { log('writeFileOnSuccess'); },
  writeFileOnError: function() { log('writeFileOnError'); },
  readFileStart: function() { log('readFileStart'); },
  readFileOnSuccess: function() { log('readFileOnSuccess ' + hex(api.data.FileData)); },
  readFileOnError: function() { log('readFileOnError'); },
  readDirectoryOnSuccess: function() { log('readDirectoryOnSuccess [' + api.data.FileList + ']'); },
  readDirectoryOnError: function() { log('readDirectoryOnError [' + api.data.FileList + ']'); },
  render: function(d) { log('render'); }
};
)JS";

class FileAccessPage : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = appFolder(home.path());
    std::filesystem::create_directories(folder);
  }
  // Runs `body` as init() and gives the log lines after the handshake.
  std::string run(const std::string& body) {
    RunOptions options;
    options.home = home.path();
    const std::string page = kPage + "function init() {\nlog('init');\n" + body +
                             "\n}\nwindow.external.invoke('init');\n";
    last = runPage(page, options);
    EXPECT_EQ(last.exitStatus, 0);
    EXPECT_TRUE(last.errors.empty()) << last.errors;
    const std::string marker = "init\n";
    const auto at = last.output.find(marker);
    EXPECT_NE(at, std::string::npos) << last.output;
    return at == std::string::npos ? last.output : last.output.substr(at + marker.size());
  }
  ScratchDir home;
  std::string folder;
  RunResult last;
};

TEST_F(FileAccessPage, ContentReachesThePageExactly) {
  // Quotes, backslash, line breaks, NUL, U+2028/U+2029, a character above
  // U+FFFF: written by the page, read back into api.data.FileData.
  const std::string out =
      run("api.writeFile('t.txt', 'a\\'b\"c\\\\d\\r\\ne\\u0000f\\u2028g\\u2029h\\ud83d\\ude00', "
          "false);\n"
          "api.readFile('t.txt');\n"
          "log('data ' + hex(api.data.FileData));");
  EXPECT_EQ(out,
            "writeFileStart\nwriteFileOnSuccess\nrender\nreadFileStart\n"
            "readFileOnSuccess 61 27 62 22 63 5c 64 d a 65 0 66 2028 67 2029 68 d83d de00\n"
            "render\n"
            "data 61 27 62 22 63 5c 64 d a 65 0 66 2028 67 2029 68 d83d de00\n");
  EXPECT_EQ(readBytes(folder + "t.txt"),
            std::string("a'b\"c\\d\r\ne\0f\xe2\x80\xa8g\xe2\x80\xa9h\xf0\x9f\x98\x80", 24));
}

TEST_F(FileAccessPage, InvalidBytesReachThePageAsReplacementCharacters) {
  writeBytes(folder + "bad.bin",
             "a\xff"
             "b\xe2\x82");
  const std::string out = run("api.readFile('bad.bin');");
  EXPECT_EQ(out, "readFileStart\nreadFileOnSuccess 61 fffd 62 fffd fffd\nrender\n");
  // The record keeps the bytes as read, so the sync step writes each one as
  // an escape of its own rather than as a character.
  EXPECT_NE(last.scripts.back().find("\"FileData\":\"a\\ufffdb\\ufffd\\ufffd\""), std::string::npos)
      << last.scripts.back();
}

TEST_F(FileAccessPage, EmptyNamesMissingFilesAndFolders) {
  std::filesystem::create_directories(folder + "sub");
  writeBytes(folder + "k.txt", "k");
  const std::string out =
      run("api.writeFile('', 'x', false);\n"
          "api.readFile('');\n"
          "api.readFile('k.txt');\n"
          "api.readFile('missing.txt');\n"
          "log('kept ' + api.data.FileData);\n"
          "api.readFile('sub');\n"
          "api.writeFile('nodir/a.txt', 'x', false);\n"
          "api.writeFile('sub/../in.txt', 'in', false);\n"
          "api.writeFile('../out.txt', 'x', false);");
  EXPECT_EQ(out,
            "render\n"                                       // empty write: nothing but the sync
            "render\n"                                       // empty read
            "readFileStart\nreadFileOnSuccess 6b\nrender\n"  // k.txt
            "readFileStart\nrender\n"                        // missing: start only
            "kept k\n"
            "readFileStart\nreadFileOnError\nrender\n"      // a folder
            "writeFileStart\nwriteFileOnError\nrender\n"    // missing subfolder
            "writeFileStart\nwriteFileOnSuccess\nrender\n"  // ".." that stays inside
            "writeFileStart\nwriteFileOnError\nrender\n");  // ".." that leads outside
  EXPECT_FALSE(exists(folder + "nodir"));
  EXPECT_EQ(readBytes(folder + "in.txt"), "in");
}

TEST_F(FileAccessPage, ListingOrderAndAnEmptyFolder) {
  const std::string dir = home.path() + "/list";
  std::filesystem::create_directories(dir + "/empty");
  for (const char* name : {"alpha", "Zeta", "10"}) writeBytes(dir + "/" + name, "");
  const std::string out =
      run("api.readDirectory('" + dir + "');\napi.readDirectory('" + dir +
          "/empty');\napi.readDirectory('" + dir + "/alpha');\napi.readDirectory('');");
  EXPECT_EQ(out,
            "readDirectoryOnSuccess [10,Zeta,alpha,empty]\nrender\n"
            "readDirectoryOnSuccess []\nrender\n"
            "readDirectoryOnError []\nrender\n"
            "readDirectoryOnError []\nrender\n");
}

TEST_F(FileAccessPage, ACallbackThatCallsTheBridgeRunsItsCallFirst) {
  writeBytes(folder + "inner.txt", "in");
  const std::string out =
      run("api.writeFileStart = function() { log('outer start'); api.readFile('inner.txt');"
          " log('back in outer'); };\n"
          "api.writeFile('outer.txt', 'out', false);");
  EXPECT_EQ(out,
            "outer start\nreadFileStart\nreadFileOnSuccess 69 6e\nrender\nback in outer\n"
            "writeFileOnSuccess\nrender\n");
  std::vector<std::string> tail(last.scripts.end() - 7, last.scripts.end());
  EXPECT_EQ(tail[0], "api.writeFileStart()");
  EXPECT_EQ(tail[1], "api.readFileStart()");
  EXPECT_EQ(tail[2], "api.data.FileData = 'in';");
  EXPECT_EQ(tail[3], "api.readFileOnSuccess()");
  EXPECT_EQ(tail[4].rfind("api.data={", 0), 0u);
  EXPECT_EQ(tail[5], "api.writeFileOnSuccess()");
  EXPECT_EQ(tail[6].rfind("api.data={", 0), 0u);
}

}  // namespace
}  // namespace zq::test
