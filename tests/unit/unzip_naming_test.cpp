/*
 * Checks where an archive entry lands and whether it may be written there. packageName cuts the
 * extension off the archive's file name; placeEntry combines that name, the application folder and
 * the entry name into a Placement holding the relative path, the target, the trace lines and the
 * verdict in inside. A target is computed even when the verdict is false, so a caller has to look
 * at inside before using it. holdsPath answers a separate question: whether a target is the
 * archive itself or a folder above it.
 */
#include "core/unzip_naming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq::unzip {
namespace {

using path::Style;

// The application folder and package of the worked examples, Windows form.
const std::string kApp = "C:\\Users\\user\\AppData\\Local\\ZendrikQuarv\\";
const std::string kF = "C:\\Users\\user\\AppData\\Local\\ZendrikQuarv";

struct PlaceCase {
  std::string name;
  std::vector<std::string> traces;  // the last one is the target
  std::string relative;
  // False for a target outside the application folder and for the folder itself. In Windows style
  // it is also false for targets that lie below the folder as text but have an element ending in a
  // dot or space, or a ":" after the volume, as in "x.dll." and "x.dll:hidden".
  bool inside;
};

// A plain name leaves one trace, the target. A name with "_at_" leaves three: its pieces in
// brackets with a space between them, the relative path, and the target. An empty piece shows as a
// bare space, so "/Alpha_at_/x.dll" starts with "[ Alpha_at_". The relative path keeps "/" under
// this rule and gets "\" only in the target.
TEST(UnzipNaming, WorkedExamplesInWindowsForm) {
  const std::vector<PlaceCase> cases = {
      {"demo/Alpha.dll", {kF + "\\Alpha\\Alpha.dll"}, "Alpha\\Alpha.dll", true},
      {"Alpha.dll", {kF + "\\Alpha\\Alpha.dll"}, "Alpha\\Alpha.dll", true},
      {"demo/Presets/Init.preset",
       {kF + "\\Alpha\\Presets\\Init.preset"},
       "Alpha\\Presets\\Init.preset",
       true},
      {"demo/", {kF + "\\Alpha"}, "Alpha", true},
      {"Docs/demo/Manual.pdf", {kF + "\\Alpha\\Docs\\Manual.pdf"}, "Alpha\\Docs\\Manual.pdf", true},
      {"Xdemo/notes.txt", {kF + "\\Alpha\\Xnotes.txt"}, "Alpha\\Xnotes.txt", true},
      {"demo\\Alpha.dll", {kF + "\\Alpha\\demo\\Alpha.dll"}, "Alpha\\demo\\Alpha.dll", true},
      {"../Shared.dll", {kF + "\\Shared.dll"}, "Shared.dll", true},
      {"../../Other.dll", {"C:\\Users\\user\\AppData\\Local\\Other.dll"}, "..\\Other.dll", false},
      {"Alpha_at_/Shared/Alpha.cfg",
       {"[Alpha_at_ Shared Alpha.cfg]", "Shared/Alpha.cfg", kF + "\\Shared\\Alpha.cfg"},
       "Shared/Alpha.cfg",
       true},
      {"Alpha_at_/demo/Alpha.dll",
       {"[Alpha_at_ demo Alpha.dll]", "demo/Alpha.dll", kF + "\\demo\\Alpha.dll"},
       "demo/Alpha.dll",
       true},
      {"Tools/Extra_at_/Extra.cfg",
       {"[Tools Extra_at_ Extra.cfg]", "Extra_at_/Extra.cfg", kF + "\\Extra_at_\\Extra.cfg"},
       "Extra_at_/Extra.cfg",
       true},
      {"/Alpha_at_/x.dll",
       {"[ Alpha_at_ x.dll]", "Alpha_at_/x.dll", kF + "\\Alpha_at_\\x.dll"},
       "Alpha_at_/x.dll",
       true},
      {"Alpha_at_//Shared/./Alpha.cfg",
       {"[Alpha_at_  Shared . Alpha.cfg]", "Shared/Alpha.cfg", kF + "\\Shared\\Alpha.cfg"},
       "Shared/Alpha.cfg",
       true},
      {"Alpha_at_/Shared/", {"[Alpha_at_ Shared ]", "Shared", kF + "\\Shared"}, "Shared", true},
      {"Alpha_at_/", {"[Alpha_at_ ]", "", kF}, "", false},
      {"Readme_at_.txt", {"[Readme_at_.txt]", "", kF}, "", false},
      {"Alpha_at_\\Shared\\Alpha.cfg", {"[Alpha_at_\\Shared\\Alpha.cfg]", "", kF}, "", false},
      {"Alpha_at_/../Other.dll",
       {"[Alpha_at_ .. Other.dll]", "../Other.dll", "C:\\Users\\user\\AppData\\Local\\Other.dll"},
       "../Other.dll",
       false},
      // Names that Windows would rewrite before opening them.
      {".. /.. /x.dll", {kF + "\\Alpha\\.. \\.. \\x.dll"}, "Alpha\\.. \\.. \\x.dll", false},
      {"Alpha_at_/../x./y.dll",
       {"[Alpha_at_ .. x. y.dll]", "../x./y.dll", "C:\\Users\\user\\AppData\\Local\\x.\\y.dll"},
       "../x./y.dll",
       false},
      {"Alpha_at_/x.dll.", {"[Alpha_at_ x.dll.]", "x.dll.", kF + "\\x.dll."}, "x.dll.", false},
      {"demo/x.dll:hidden", {kF + "\\Alpha\\x.dll:hidden"}, "Alpha\\x.dll:hidden", false},
      {"C:/Windows/x.dll",
       {kF + "\\Alpha\\C:\\Windows\\x.dll"},
       "Alpha\\C:\\Windows\\x.dll",
       false},
      // Letter case counts: Windows would find the same folder, the check does not.
      {"../../zendrikquarv/x.dll",
       {"C:\\Users\\user\\AppData\\Local\\zendrikquarv\\x.dll"},
       "..\\zendrikquarv\\x.dll",
       false},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Placement p = placeEntry(kApp, "Alpha", c.name, Style::Windows);
    EXPECT_EQ(p.relative, c.relative);
    EXPECT_EQ(p.traces, c.traces);
    // The target is checked against the last trace, so what is logged and what is used cannot
    // drift apart.
    EXPECT_EQ(p.target, c.traces.back());
    EXPECT_EQ(p.inside, c.inside);
  }
}

// Only the extension is cut, so folders in the file name survive: "packs/Alpha.zip" gives
// "packs/Alpha", and the entry lands in "packs\Alpha\x.dll" below the application folder. A dot in
// a folder name does not count, which leaves "my.packs/Alpha" whole.
TEST(UnzipNaming, PackageNamesPlaceRuleAEntries) {
  struct Case {
    std::string fileName, plugName, target;  // target of the entry "demo/x.dll"
    bool inside;
  };
  const std::vector<Case> cases = {
      {"Alpha.zip", "Alpha", kF + "\\Alpha\\x.dll", true},
      {"Alpha.1.2.zip", "Alpha.1.2", kF + "\\Alpha.1.2\\x.dll", true},
      {"packs/Alpha.zip", "packs/Alpha", kF + "\\packs\\Alpha\\x.dll", true},
      {"Alpha", "Alpha", kF + "\\Alpha\\x.dll", true},
      {"my.packs/Alpha", "my.packs/Alpha", kF + "\\my.packs\\Alpha\\x.dll", true},
      {".zip", "", kF + "\\x.dll", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    EXPECT_EQ(packageName(c.fileName, Style::Windows), c.plugName);
    const Placement p =
        placeEntry(kApp, packageName(c.fileName, Style::Windows), "demo/x.dll", Style::Windows);
    EXPECT_EQ(p.target, c.target);
    EXPECT_EQ(p.inside, c.inside);
  }
  // With an empty package name the package folder is the application folder
  // itself, which no entry may replace.
  EXPECT_FALSE(placeEntry(kApp, "", "demo/", Style::Windows).inside);
}

// In Slash style a backslash and a ":" are ordinary characters, so neither splits a name nor makes
// it refused. For "../../Other.dll" the first ".." cancels the package folder "Alpha" and the
// second leaves the application folder, so the target ends up beside it.
TEST(UnzipNaming, SlashFormSplitsOnlyAtSlash) {
  const std::string app = "/home/u/.local/share/ZendrikQuarv/";
  const Placement a = placeEntry(app, "Alpha", "demo\\Alpha.dll", Style::Slash);
  EXPECT_EQ(a.target, "/home/u/.local/share/ZendrikQuarv/Alpha/demo\\Alpha.dll");
  EXPECT_TRUE(a.inside);
  EXPECT_TRUE(placeEntry(app, "Alpha", "x.dll:v2", Style::Slash).inside);
  const Placement b = placeEntry(app, "Alpha", "Alpha_at_/Shared/Alpha.cfg", Style::Slash);
  EXPECT_EQ(b.target, "/home/u/.local/share/ZendrikQuarv/Shared/Alpha.cfg");
  const Placement out = placeEntry(app, "Alpha", "../../Other.dll", Style::Slash);
  EXPECT_EQ(out.target, "/home/u/.local/share/Other.dll");
  EXPECT_FALSE(out.inside);
  // An empty application folder holds nothing, so nothing can be placed.
  EXPECT_FALSE(placeEntry("", "Alpha", "x.dll", Style::Slash).inside);
}

// Whole elements are compared after both paths are cleaned: "pack" does not hold
// "packs/Alpha.zip", and "//" counts as one separator. Windows style ignores letter case here,
// unlike the inside check. Each of the two errs toward refusing: a target that differs from the
// archive's folder only in case still counts as holding it.
TEST(UnzipNaming, HoldsPathFindsTheArchiveAndItsFolders) {
  struct Case {
    std::string target, archive;
    Style style;
    bool holds;
  };
  const std::vector<Case> cases = {
      {kF + "\\Alpha", kF + "\\Alpha", Style::Windows, true},
      {kF + "\\packs", kF + "\\packs/Alpha.zip", Style::Windows, true},
      {kF + "\\PACKS", kF + "\\packs/Alpha.zip", Style::Windows, true},
      {kF + "\\pack", kF + "\\packs/Alpha.zip", Style::Windows, false},
      {kF + "\\packs\\Alpha", kF + "\\packs/Alpha.zip", Style::Windows, false},
      {"/a/packs", "/a/packs/Alpha.zip", Style::Slash, true},
      {"/a/PACKS", "/a/packs/Alpha.zip", Style::Slash, false},
      {"/a/packs/Alpha.zip", "/a/packs//Alpha.zip", Style::Slash, true},
      {"/a/packs/Alpha", "/a/packs/Alpha.zip", Style::Slash, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " vs " + c.archive);
    EXPECT_EQ(holdsPath(c.target, c.archive, c.style), c.holds);
  }
}

}  // namespace
}  // namespace zq::unzip
