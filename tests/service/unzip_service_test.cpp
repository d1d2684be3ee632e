/*
 * Puts zip packages into the application folder, asks the host to extract them by name, and checks
 * callbacks, trace lines and the resulting files. A single run covers an empty name, a good
 * package, a missing one and one whose entry climbs out of the folder. Callbacks and traces are
 * compared as whole ordered lists, so an extra or misplaced line fails the test too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/zip_builder.h"
#include "harness.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

// The name goes into the JSON text unescaped, so it must hold no quote or backslash.
std::string unzipCall(const std::string& fileName) {
  return R"({"scope":"api","method":"UnzipFile","params":[")" + fileName + "\"]}";
}

// The scripts after the handshake, without the sync scripts.
std::vector<std::string> callbacks(const RunResult& r) {
  std::vector<std::string> out;
  // Scripts 0 to 2 belong to the init handshake.
  for (std::size_t i = 3; i < r.scripts.size(); ++i) {
    if (r.scripts[i].rfind("api.data=", 0) != 0) out.push_back(r.scripts[i]);
  }
  return out;
}

TEST(UnzipService, ReportsStartThenTheOutcomeAndNothingForAnEmptyName) {
  ScratchDir home;
  const std::string folder = appFolder(home.path());  // ends with its separator
  const char sep = folder.back();
  fs::create_directories(fs::path(folder));
  // The two entries land differently: demo/Alpha.dll ends up as Alpha/Alpha.dll, while
  // Alpha_at_/Shared/Alpha.cfg goes to Shared/Alpha.cfg directly below the application folder.
  writeBytes(
      folder + "Alpha.zip",
      ZipBuilder().file("demo/Alpha.dll", "dll").file("Alpha_at_/Shared/Alpha.cfg", "cfg").build());
  writeBytes(folder + "Bad.zip", ZipBuilder().file("../../Other.dll", "x").build());

  RunOptions options;
  options.home = home.path();
  RunResult r = runTranscript({"init", unzipCall(""), unzipCall("Alpha.zip"),
                               unzipCall("Missing.zip"), unzipCall("Bad.zip")},
                              options);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(callbacks(r), (std::vector<std::string>{
                              "api.unzipFileStart()", "api.unzipFileOnSuccess()",  // Alpha.zip
                              "api.unzipFileStart()", "api.unzipFileOnError()",    // Missing.zip
                              "api.unzipFileStart()", "api.unzipFileOnError()",    // Bad.zip
                          }));
  // Every call, the empty one included, is followed by a sync.
  std::size_t syncs = 0;
  // Each comparison adds 1 or 0. The handshake's own sync counts as well, so four calls give five.
  for (const std::string& s : r.scripts) syncs += s.rfind("api.data=", 0) == 0;
  EXPECT_EQ(syncs, 5u);

  // With the separator cut off, the last one left splits off the parent: /h/app/ becomes /h/app,
  // and its parent is /h.
  const std::string F = folder.substr(0, folder.size() - 1);
  const std::string parent = F.substr(0, F.find_last_of(sep));
  // The empty name and Missing.zip leave no trace line; the first four lines come from Alpha.zip
  // and the last from Bad.zip.
  EXPECT_EQ(r.traces, (std::vector<std::string>{
                          F + sep + "Alpha" + sep + "Alpha.dll", "[Alpha_at_ Shared Alpha.cfg]",
                          "Shared/Alpha.cfg", F + sep + "Shared" + sep + "Alpha.cfg",
                          parent + sep + "Other.dll",  // traced, then refused
                      }));
  EXPECT_EQ(readBytes(F + sep + "Alpha" + sep + "Alpha.dll"), "dll");
  EXPECT_EQ(readBytes(F + sep + "Shared" + sep + "Alpha.cfg"), "cfg");
  EXPECT_FALSE(exists(parent + sep + "Other.dll"));
  EXPECT_TRUE(exists(folder + "Alpha.zip")) << "the package stays after extraction";
}

}  // namespace
}  // namespace zq::test
