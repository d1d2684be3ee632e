/*
 * Checks the lexical path functions with paths given as plain text, so none of them needs to exist
 * on disk. In the tables Windows style takes both separators and knows volumes, while Slash style
 * splits at "/" alone. Cleaning is the common ground: join cleans its result and isInside compares
 * cleaned forms. The package test chains the functions in a fixed order: cut the extension, turn
 * the entry name into a relative path, join it to the application folder and test containment
 * last, on the joined target.
 */
#include "core/path_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq::path {
namespace {

constexpr Style W = Style::Windows;
constexpr Style S = Style::Slash;

struct TextCase {
  Style style;
  std::string in;
  std::string out;
};

// The search for the last dot stops at the last separator, which is why "my.packs/Alpha" has no
// extension in Windows style. The result keeps its dot. A name whose single dot comes first, such
// as ".zip", is all extension, so cutting it off leaves an empty name.
TEST(PathRules, Extension) {
  const std::vector<TextCase> cases = {
      {W, "Alpha.zip", ".zip"},
      {W, "Alpha.1.2.zip", ".zip"},
      {W, "packs/Alpha.zip", ".zip"},
      {W, "Alpha", ""},
      {W, "my.packs/Alpha", ""},
      {W, "my.packs\\Alpha", ""},
      {W, ".zip", ".zip"},
      {W, "Alpha.", "."},
      {W, "", ""},
      {S, "my.packs\\Alpha", ".packs\\Alpha"},  // "\" is an ordinary character here
      {S, "a/b.c/d", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extension(c.in, c.style), c.out) << c.in;
  }
}

// In "..\a\b\..\..\c\d\.." the first ".." has nothing before it and stays, "b" and "a" are
// cancelled by the next two, and "d" by the last, which leaves "..\c". Under a root a surplus ".."
// is dropped instead: "\..\a" gives "\a". A relative path with nothing left becomes ".".
TEST(PathRules, Clean) {
  const std::vector<TextCase> cases = {
      {W, "", "."},
      {W, ".", "."},
      {W, "a\\\\b//c/", "a\\b\\c"},
      {W, "a/./b/.", "a\\b"},
      {W, "a\\b\\..\\c", "a\\c"},
      {W, "..\\..\\a", "..\\..\\a"},
      {W, "a\\..\\..", ".."},
      {W, "..\\a\\b\\..\\..\\c\\d\\..", "..\\c"},
      {W, "a\\..", "."},
      {W, "\\..\\a", "\\a"},
      {W, "\\", "\\"},
      {W, "/", "\\"},
      {W, "C:", "C:."},
      {W, "C:\\", "C:\\"},
      {W, "c:/x/../..", "c:\\"},
      {W, "C:a\\..\\..", "C:.."},
      // A relative path never turns into one on a volume.
      {W, "a\\..\\C:\\x", ".\\C:\\x"},
      {W, ".\\C:\\x", ".\\C:\\x"},
      {W, "C:x", "C:x"},
      {W, "C:\\Users\\user\\AppData\\Local\\ZendrikQuarv\\",
       "C:\\Users\\user\\AppData\\Local\\ZendrikQuarv"},
      {W, "C:\\Store\\/Alpha", "C:\\Store\\Alpha"},
      // A share name is a volume: ".." never climbs above it.
      {W, "\\\\server\\share", "\\\\server\\share"},
      {W, "//server/share/a/../..", "\\\\server\\share\\"},
      {W, "\\\\server\\share\\x\\.\\y", "\\\\server\\share\\x\\y"},
      {W, "\\\\server\\share\\x\\y\\..\\z", "\\\\server\\share\\x\\z"},
      // Without a share name a doubled separator is just a rooted path.
      {W, "\\\\server", "\\server"},
      {W, "\\\\\\x", "\\x"},
      {S, "", "."},
      {S, "/", "/"},
      {S, "//a//b/", "/a/b"},
      {S, "/../a", "/a"},
      {S, "a/b/../../..", ".."},
      {S, "a\\b/./c", "a\\b/c"},
      {S, "C:/x/..", "C:"},  // no volumes here
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clean(c.in, c.style), c.out) << c.in;
  }
}

// Leading empty elements are skipped before separators go in; if kept, {"", "a"} would turn into
// the rooted "\a". Later empty ones leave no trace in the cleaned result. With nothing but empty
// elements the result is "", not the "." that clean gives for empty text.
TEST(PathRules, JoinSkipsLeadingEmptyElementsOnly) {
  EXPECT_EQ(join({}, W), "");
  EXPECT_EQ(join({"", ""}, W), "");
  EXPECT_EQ(join({"", "a", "", "b"}, W), "a\\b");
  EXPECT_EQ(join({"a", ""}, W), "a");
  EXPECT_EQ(join({"", "/a"}, S), "/a");
  EXPECT_EQ(join({"C:\\F\\", "x/y"}, W), "C:\\F\\x\\y");
  EXPECT_EQ(join({"", "Shared", "", ".", "Alpha.cfg"}, S), "Shared/Alpha.cfg");
}

// A text with n separators gives n + 1 pieces, so there is at least one piece even for empty text.
// relativeFor relies on this when it erases the first piece unchecked.
TEST(PathRules, SplitKeepsEmptyPieces) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split("", '/'), V{""});
  EXPECT_EQ(split("/", '/'), (V{"", ""}));
  EXPECT_EQ(split("Alpha_at_//Shared/", '/'), (V{"Alpha_at_", "", "Shared", ""}));
  EXPECT_EQ(split("a\\b", '/'), V{"a\\b"});
}

// Trailing separators and the volume are left out before the last element is taken, and a path
// with nothing after them yields one separator: "\\server\share" gives "\". A final ".." is
// returned as it stands, not resolved.
TEST(PathRules, Base) {
  const std::vector<TextCase> cases = {
      {W, "", "."},
      {W, "C:\\Downloads\\Alpha.dll", "Alpha.dll"},
      {W, "C:\\Downloads\\Alpha\\", "Alpha"},
      {W, "C:\\Downloads/Alpha//", "Alpha"},
      {W, "C:\\Downloads\\..", ".."},
      {W, "C:Alpha", "Alpha"},
      {W, "C:", "\\"},
      {W, "C:\\", "\\"},
      {W, "\\\\", "\\"},
      {W, "\\\\server\\share", "\\"},
      {W, "\\\\server\\share\\x", "x"},
      {W, ".", "."},
      {S, "/a/b/", "b"},
      {S, "/", "/"},
      {S, "a\\b", "a\\b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base(c.in, c.style), c.out) << c.in;
  }
}

struct InsideCase {
  Style style;
  std::string folder;
  std::string target;
  bool inside;
};

// A folder is not inside itself, with or without a trailing separator. Cleaning comes before the
// comparison: "/home/u/F/../G" starts with the folder's text but becomes "/home/u/G", which is
// outside.
TEST(PathRules, IsInside) {
  const std::vector<InsideCase> cases = {
      {W, "C:\\F\\", "C:\\F\\x", true},
      {W, "C:\\F", "C:\\F\\a\\..\\x", true},
      {W, "C:\\F\\", "C:\\F", false},
      {W, "C:\\F\\", "C:\\F\\", false},
      {W, "C:\\F\\", "C:\\FX\\y", false},  // a longer name is no child
      {W, "C:\\F\\", "c:\\F\\x", false},   // byte for byte, letter case included
      {W, "C:\\F\\", "C:/F/x", true},      // both separators count
      {W, "C:\\", "C:\\x", true},          // a root ends in its separator
      {W, "C:\\", "C:\\", false},
      {W, "", "x", false},  // an empty folder holds nothing
      {W, ".", ".\\x", false},
      {W, "\\\\srv\\share", "\\\\srv\\share\\x", true},
      {W, "\\\\srv\\share", "\\\\srv\\other\\x", false},
      {S, "/home/u/F/", "/home/u/F/x", true},
      {S, "/home/u/F", "/home/u/F/../G", false},
      {S, "/home/u/F", "/home/u/F\\x", false},  // "\" is no separator here
      {S, "/", "/x", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isInside(c.folder, c.target, c.style), c.inside) << c.folder << " | " << c.target;
  }
}

// The package-extraction table: the relative path each entry name gives by
// the two naming rules, the target formed by joining it to the application
// folder, and whether the target stays inside that folder.
struct EntryCase {
  std::string name;
  std::string relative;
  std::string target;  // "F" stands for the application folder without "\"
  bool inside;
};

// A name holding "_at_" anywhere loses its first "/" piece, whether or not the mark was in that
// piece: "Tools/Extra_at_/Extra.cfg" gives "Extra_at_/Extra.cfg". Other names lose their "demo/"
// parts and go below the package name. The first rule joins in Slash style, so a backslash stays
// plain text until the later Windows join.
std::string relativeFor(const std::string& name, const std::string& plugName) {
  if (name.find("_at_") != std::string::npos) {
    auto pieces = split(name, '/');
    pieces.erase(pieces.begin());
    return join(pieces, S);
  }
  std::string stripped = name;
  // The search restarts at the front after each cut, so a "demo/" that a cut itself forms goes
  // too: "dedemo/mo/" becomes "demo/" and then "". 5 is the length of "demo/", and each pass
  // shortens the text, so the loop ends.
  for (std::size_t at; (at = stripped.find("demo/")) != std::string::npos;) stripped.erase(at, 5);
  return join({plugName, stripped}, W);
}

TEST(PathRules, PackageEntryTargets) {
  const std::string src = "C:\\Users\\user\\AppData\\Local\\ZendrikQuarv\\";
  const std::string F = "C:\\Users\\user\\AppData\\Local\\ZendrikQuarv";
  // 9 is the length of "Alpha.zip"; less the 4 of ".zip" this keeps "Alpha". The rows below are
  // written for that name, hence the fatal check after it.
  const std::string plugName(
      std::string_view("Alpha.zip").substr(0, 9 - extension("Alpha.zip", W).size()));
  ASSERT_EQ(plugName, "Alpha");

  const std::vector<EntryCase> cases = {
      {"demo/Alpha.dll", "Alpha\\Alpha.dll", "F\\Alpha\\Alpha.dll", true},
      {"Alpha.dll", "Alpha\\Alpha.dll", "F\\Alpha\\Alpha.dll", true},
      {"demo/Presets/Init.preset", "Alpha\\Presets\\Init.preset", "F\\Alpha\\Presets\\Init.preset",
       true},
      {"demo/", "Alpha", "F\\Alpha", true},
      {"Docs/demo/Manual.pdf", "Alpha\\Docs\\Manual.pdf", "F\\Alpha\\Docs\\Manual.pdf", true},
      {"Xdemo/notes.txt", "Alpha\\Xnotes.txt", "F\\Alpha\\Xnotes.txt", true},
      {"demo\\Alpha.dll", "Alpha\\demo\\Alpha.dll", "F\\Alpha\\demo\\Alpha.dll", true},
      {"../Shared.dll", "Shared.dll", "F\\Shared.dll", true},
      {"../../Other.dll", "..\\Other.dll", "C:\\Users\\user\\AppData\\Local\\Other.dll", false},
      {"Alpha_at_/Shared/Alpha.cfg", "Shared/Alpha.cfg", "F\\Shared\\Alpha.cfg", true},
      {"Alpha_at_/demo/Alpha.dll", "demo/Alpha.dll", "F\\demo\\Alpha.dll", true},
      {"Tools/Extra_at_/Extra.cfg", "Extra_at_/Extra.cfg", "F\\Extra_at_\\Extra.cfg", true},
      {"/Alpha_at_/x.dll", "Alpha_at_/x.dll", "F\\Alpha_at_\\x.dll", true},
      {"Alpha_at_//Shared/./Alpha.cfg", "Shared/Alpha.cfg", "F\\Shared\\Alpha.cfg", true},
      {"Alpha_at_/Shared/", "Shared", "F\\Shared", true},
      {"Alpha_at_/", "", "F", false},
      {"Readme_at_.txt", "", "F", false},
      {"Alpha_at_\\Shared\\Alpha.cfg", "", "F", false},
      {"Alpha_at_/../Other.dll", "../Other.dll", "C:\\Users\\user\\AppData\\Local\\Other.dll",
       false},
      // Letter case counts: Windows would find the same folder, the rule does not.
      {"../../zendrikquarv/x.dll", "..\\zendrikquarv\\x.dll",
       "C:\\Users\\user\\AppData\\Local\\zendrikquarv\\x.dll", false},
  };
  for (const auto& c : cases) {
    const std::string relative = relativeFor(c.name, plugName);
    EXPECT_EQ(relative, c.relative) << c.name;
    const std::string target = join({src, relative}, W);
    std::string expected = c.target;
    if (expected.rfind("F", 0) == 0) expected = F + expected.substr(1);
    EXPECT_EQ(target, expected) << c.name;
    EXPECT_EQ(isInside(src, target, W), c.inside) << c.name;
  }
}

TEST(PathRules, PackageNamesGiveThePackageFolder) {
  const std::string src = "C:\\Users\\user\\AppData\\Local\\ZendrikQuarv\\";
  const std::string F = "C:\\Users\\user\\AppData\\Local\\ZendrikQuarv";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Alpha.zip", F + "\\Alpha"},
      {"Alpha.1.2.zip", F + "\\Alpha.1.2"},
      {"packs/Alpha.zip", F + "\\packs\\Alpha"},
      {"Alpha", F + "\\Alpha"},
      {".zip", F},
  };
  for (const auto& [fileName, folder] : cases) {
    std::string_view name = fileName;
    name.remove_suffix(extension(name, W).size());
    EXPECT_EQ(join({src, name}, W), folder) << fileName;
  }
}

TEST(PathRules, EmptyApplicationFolderHoldsNothing) {
  // With no home folder the folder path is empty: its cleaned form is "."
  // and a cleaned target never begins with ".\".
  EXPECT_FALSE(isInside("", join({"", "Alpha\\x.dll"}, W), W));
  EXPECT_FALSE(isInside("", ".\\x", W));
}

}  // namespace
}  // namespace zq::path
