/*
 * Sends MoveFile calls to the in-process host and compares the scripts it evaluates, its trace
 * lines and the files on disk afterwards. One run carries three calls that build on each other: a
 * move that replaces an existing file, the same move again, and a move to an empty destination.
 * The order matters because the second call fails only once the first has taken the source away.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "test_support.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

RunOptions optionsFor(const ScratchDir& home) {
  RunOptions options;
  options.home = home.path();
  return options;
}

std::string moveCall(const std::string& from, const std::string& to) {
  // Escapes quotes and backslashes only, so a Windows path such as C:\a goes out as C:\\a; control
  // characters would pass unescaped.
  auto json = [](const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  };
  return R"({"scope":"api","method":"MoveFile","params":[)" + json(from) + "," + json(to) + "]}";
}

std::vector<std::string> callbacks(const RunResult& r) {
  std::vector<std::string> out;
  // The answer to init takes up scripts 0 to 2 (bind, sync, init()), so calls start at index 3.
  for (std::size_t i = 3; i < r.scripts.size(); ++i) {
    if (r.scripts[i].rfind("api.data=", 0) != 0) out.push_back(r.scripts[i]);
  }
  return out;
}

TEST(MoveService, ReportsStartThenTheOutcome) {
  ScratchDir home;
  TempFolder scratch;
  const std::string from = (scratch.path() / "Alpha.dll").string();
  const std::string store = (scratch.path() / "Store").string();
  putFile(from, "new");
  putFile(store + "/Alpha.dll", "old");

  RunResult r = runTranscript(
      {"init", moveCall(from, store), moveCall(from, store), moveCall(from, "")}, optionsFor(home));
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(callbacks(r),
            (std::vector<std::string>{"api.moveFileStart()", "api.moveFileOnSuccess()",
                                      // the source is gone now; the moved file stays
                                      "api.moveFileStart()", "api.moveFileOnError()",
                                      // an empty destination still starts first
                                      "api.moveFileStart()", "api.moveFileOnError()"}));
  EXPECT_EQ(fileText(store + "/Alpha.dll"), "new");
  // Each attempted move traces its target as formed; the refused one does not.
  EXPECT_EQ(r.traces, (std::vector<std::string>{store + "/Alpha.dll", store + "/Alpha.dll"}));
  // A sync follows each call.
  EXPECT_EQ(r.scripts.back().rfind("api.data=", 0), 0u);
}

}  // namespace
}  // namespace zq::test
