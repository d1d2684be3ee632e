// Write targets and package entries share one containment check: every
// hostile name gets the same verdict from both, in both path forms and as
// this platform's system reads it, except where the table says why not.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "../hostile/hostile_names.h"
#include "app/functions/target_path.h"
#include "app/functions/write_file.h"
#include "core/unzip_naming.h"
#include "test_support.h"

namespace zq {
namespace {

using test::hostile::Entry;
using test::hostile::HostileName;
using test::hostile::System;

const std::string kWindowsFolder = "C:\\Users\\o\\AppData\\Local\\ZendrikQuarv\\";
const std::string kSlashFolder = "/home/o/.local/share/ZendrikQuarv/";

struct Verdicts {
  bool write;
  bool extraction;
};

// The name through both paths: as a page's writeFile name, and as an entry
// of a package named ".zip", whose entries land in the folder itself.
Verdicts verdicts(const std::string& folder, const std::string& name, path::Style style,
                  const FullPathFn& fullPath) {
  PathBelow target;
  const bool write = !resolveTarget(folder, name, style, fullPath, target);
  const bool extraction = unzip::placeEntry(folder, "", name, style, fullPath).inside;
  return {write, extraction};
}

std::string shown(const std::string& name) { return testing::PrintToString(name); }

// Extraction's verdict, given a write's.
bool entryInside(const HostileName& n, bool writeInside, bool windows) {
  switch (n.entry) {
    case Entry::Refused:
      return windows ? false : writeInside;
    case Entry::KeptInside:
      return true;
    case Entry::LikeAWrite:
      break;
  }
  return writeInside;
}

TEST(Containment, HostileNamesGetOneVerdictFromWritesAndExtraction) {
  for (const HostileName& n : test::hostile::names()) {
    SCOPED_TRACE(shown(n.name));
    {
      // Windows form by the lexical rule: the same on every platform.
      const Verdicts v = verdicts(kWindowsFolder, n.name, path::Style::Windows, nullptr);
      EXPECT_EQ(v.write, n.insideWindows) << "write, Windows form";
      EXPECT_EQ(v.extraction, entryInside(n, n.insideWindows, true)) << "extraction, Windows form";
    }
    {
      const Verdicts v = verdicts(kSlashFolder, n.name, path::Style::Slash, nullptr);
      EXPECT_EQ(v.write, n.insideSlash) << "write, slash form";
      EXPECT_EQ(v.extraction, entryInside(n, n.insideSlash, false)) << "extraction, slash form";
    }
#ifdef _WIN32
    // As Windows itself reads the names (GetFullPathNameW). The folder need
    // not exist: the reading is of text.
    const std::string folder = "C:\\zq-home\\AppData\\Local\\ZendrikQuarv\\";
    const Verdicts v = verdicts(folder, n.name, path::Style::Windows, platformFullPath());
    if (n.system != System::Either) {
      EXPECT_EQ(v.write, n.system == System::Accepts) << "write, as Windows reads it";
    }
    EXPECT_EQ(v.extraction, entryInside(n, v.write, true)) << "extraction, as Windows reads it";
    // The system's reading may refuse more than the lexical rule, never less.
    EXPECT_TRUE(!v.write || n.insideWindows);
    EXPECT_TRUE(!v.extraction || n.entry == Entry::KeptInside || n.insideWindows);
#else
    EXPECT_FALSE(platformFullPath()) << "paths here are opened as written";
#endif
  }
}

// The reading that the check is given decides, for both paths alike: a
// stand-in for the system that moves some names elsewhere.
TEST(Containment, TheSystemsReadingDecidesForBothPaths) {
  const std::string folder = "C:\\F\\";
  const FullPathFn system = [](const std::string& p, std::string& full) {
    full = p == "C:\\F\\..."   ? "C:\\F\\"
           : p == "C:\\F\\far" ? "D:\\far"
           : p == "C:\\F\\dev" ? "\\\\.\\dev"
                               : p;
    return Error{};
  };
  const struct {
    const char* name;
    bool inside;
  } cases[] = {{"...", false}, {"far", false}, {"dev", false}, {"near", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Verdicts v = verdicts(folder, c.name, path::Style::Windows, system);
    EXPECT_EQ(v.write, c.inside);
    // "..." ends in a dot: a name Windows rewrites, refused for entries anyway.
    EXPECT_EQ(v.extraction, c.inside);
  }
  const FullPathFn failing = [](const std::string&, std::string&) {
    return Error::system(3, "no", true);
  };
  const Verdicts v = verdicts(folder, "near", path::Style::Windows, failing);
  EXPECT_FALSE(v.write);
  EXPECT_FALSE(v.extraction);
  BelowRules rules;
  rules.style = path::Style::Windows;
  rules.fullPath = failing;
  PathBelow placed;
  const Error e = placeBelow(folder, "near", rules, placed);
  EXPECT_TRUE(e);
  EXPECT_FALSE(e.isNotFound()) << "a refusal is never a missing file";
  EXPECT_TRUE(placed.elements().empty());
}

// Writes of every hostile name, on this platform's file system: whatever a
// write does with a name it accepts, nothing beside the folder changes.
TEST(Containment, HostileWritesStayInTheFolder) {
  namespace fs = std::filesystem;
  test::TempFolder root;
  const fs::path app = root.path() / "app";
  fs::create_directories(app / "sub");
  test::putFile(root.path() / "evil.txt", "untouched");
  const std::string folder = (app / "").string();
  for (const HostileName& n : test::hostile::names()) {
    SCOPED_TRACE(shown(n.name));
    PathBelow target;
    if (Error e = resolveTarget(folder, n.name, target)) continue;
    EXPECT_EQ(target.text().rfind(folder, 0), 0u) << target.text();
    // May fail: some names are no file names here.
    ignoreFailure(DoWriteText(folder, target, "written"));
  }
  std::set<std::string> beside;
  for (const auto& e : fs::directory_iterator(root.path())) {
    beside.insert(e.path().filename().string());
  }
  EXPECT_EQ(beside, (std::set<std::string>{"app", "evil.txt"}));
  EXPECT_EQ(test::fileText(root.path() / "evil.txt"), "untouched");
}

}  // namespace
}  // namespace zq
