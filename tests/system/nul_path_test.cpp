/*
 * Gives a text with an embedded NUL to calls that make, open, move to or place a path and to the
 * start of a program, and expects each to fail with its own message. The cases are closures in one
 * table, run in a loop over one scratch folder. Afterwards that folder must hold just the file put
 * there at the start, with its text unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/functions/move_file_op.h"
#include "app/functions/target_path.h"
#include "core/path_rules.h"
#include "platform/folder_below.h"
#include "platform/fs.h"
#include "platform/move.h"
#include "platform/process.h"
#include "test_support.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

// The system reads a path only up to its first NUL: each operation refuses
// one that holds a NUL, with its own text, before the shorter path "a" can
// be made, moved to or opened.
TEST(NulInPath, EveryOperationRefusesItAndTouchesNothing) {
  test::TempFolder scratch;
  const std::string folder = scratch.str();
  const std::string sep(1, fs::path::preferred_separator);
  const std::string file = folder + sep + "file.txt";
  test::putFile(file, "kept");
  // Built by length, since a literal would end at the NUL. Passed on as a C string it would name
  // "a" in the scratch folder, and a folder made there would show in the listing at the end.
  const std::string nul = folder + sep + "a" + std::string(1, '\0') + "b";
  platform::FolderBelow below;
  ASSERT_TRUE(below.open(folder).ok());

  // run makes the whole call and returns its error; the closures capture the locals by reference,
  // so they must run within this test.
  struct Case {
    const char* label;
    std::function<Error()> run;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"make folders", [&] { return platform::makeFolders(nul, 0755); },
       "path holds a NUL character"},
      {"read a file",
       [&] {
         std::string out;
         return platform::readWholeFile(nul, out);
       },
       "path holds a NUL character"},
      {"open a held folder",
       [&] {
         platform::FolderBelow other;
         return other.open(nul);
       },
       "path holds a NUL character"},
      {"place a path below a held folder",
       [&] {
         PathBelow placed;
         return placeBelow(folder + sep, "a" + std::string(1, '\0') + "b",
                           platformRules(NameKind::Entry), placed);
       },
       "path holds a NUL character"},
      {"open two folders for a move",
       [&] {
         // The first folder exists, so the refusal is due to the second.
         MoveBetween move;
         return move.open(folder, nul);
       },
       "path holds a NUL character"},
      {"move into a folder",
       [&] { return DoMoveFile(file, nul, folder + sep, [](std::string_view) {}); },
       "path holds a NUL character"},
      {"containment of a page's name",
       [&] {
         PathBelow placed;
         return placeBelow(folder + sep, "a" + std::string(1, '\0') + "b",
                           platformRules(NameKind::Page), placed);
       },
       "path holds a NUL character"},
      {"program name",
       [&] { return platform::startProgram("a" + std::string(1, '\0'), {}, false); },
       "program name holds a NUL character"},
      {"argument", [&] { return platform::startProgram("zq-no-such-program", {nul}, false); },
       "argument holds a NUL character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Error e = c.run();
    EXPECT_TRUE(e.failed());
    // The exact text tells this refusal from a system error about the shorter path.
    EXPECT_EQ(e.text(), c.text);
  }
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(scratch.path())) {
    names.push_back(item.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"file.txt"});
  EXPECT_EQ(test::fileText(file), "kept");
}

}  // namespace
}  // namespace zq
