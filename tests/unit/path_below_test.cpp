// The one containment rule: every name a page or a package gives, in both
// path forms, either becomes a PathBelow strictly inside the folder or is
// refused.
#include "core/path_below.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../hostile/hostile_names.h"

namespace zq {
namespace {

using path::Style;
using test::hostile::Entry;
using test::hostile::HostileName;

const std::string kWindowsFolder = "C:\\Users\\o\\AppData\\Local\\ZendrikQuarv\\";
const std::string kSlashFolder = "/home/o/.local/share/ZendrikQuarv/";

BelowRules rulesFor(Style style, NameKind kind, FullPathFn fullPath = {}) {
  BelowRules rules;
  rules.style = style;
  rules.kind = kind;
  rules.fullPath = std::move(fullPath);
  return rules;
}

// What every accepted path must be, whatever the name was: plain elements
// below the folder, and a text that is the folder followed by them.
void expectPlainBelow(const PathBelow& p, const std::string& folder, Style style) {
  ASSERT_FALSE(p.elements().empty());
  EXPECT_EQ(p.folder(), path::clean(folder, style));
  std::string text = p.folder();
  for (const std::string& element : p.elements()) {
    EXPECT_FALSE(element.empty() || element == "." || element == "..") << element;
    for (char c : element) {
      EXPECT_FALSE(path::isSeparator(c, style)) << element;
    }
    if (style == Style::Windows) {
      EXPECT_EQ(element.find(':'), std::string::npos) << element;
    }
    if (!path::isSeparator(text.back(), style)) text += path::separator(style);
    text += element;
  }
  EXPECT_EQ(p.text(), text);
  EXPECT_TRUE(path::isInside(folder, p.text(), style)) << p.text();
}

TEST(PathBelow, HostileNamesInBothFormsAndBothKinds) {
  for (const HostileName& n : test::hostile::names()) {
    SCOPED_TRACE(testing::PrintToString(n.name));
    for (const Style style : {Style::Windows, Style::Slash}) {
      const bool windows = style == Style::Windows;
      const std::string& folder = windows ? kWindowsFolder : kSlashFolder;
      const bool page = windows ? n.insideWindows : n.insideSlash;
      // A name given directly as an entry's path, not first cleaned by the
      // naming rules: the page's verdict, less the names Windows rewrites.
      const bool entry = page && !(windows && n.entry == Entry::Refused);
      for (const auto& [kind, inside] :
           {std::pair{NameKind::Page, page}, std::pair{NameKind::Entry, entry}}) {
        SCOPED_TRACE(std::string(windows ? "Windows" : "slash") +
                     (kind == NameKind::Page ? ", page" : ", entry"));
        PathBelow p;
        const Error e = placeBelow(folder, n.name, rulesFor(style, kind), p);
        EXPECT_EQ(e.ok(), inside) << e.text();
        if (e) {
          EXPECT_FALSE(e.isNotFound());
          EXPECT_TRUE(p.elements().empty() && p.folder().empty()) << "a refusal leaves nothing";
        } else {
          expectPlainBelow(p, folder, style);
        }
      }
    }
  }
}

TEST(PathBelow, ElementsAndTextOfAcceptedNames) {
  struct Case {
    Style style;
    NameKind kind;
    const char* folder;
    const char* name;
    std::vector<std::string> elements;  // empty: refused
    bool namesFolder = false;
  };
  const Case cases[] = {
      {Style::Windows, NameKind::Page, "C:\\A\\", "sub/x\\y.bin", {"sub", "x", "y.bin"}},
      {Style::Windows, NameKind::Page, "C:\\A\\", "sub\\", {"sub"}, true},
      {Style::Windows, NameKind::Page, "C:\\A\\", "..\\A\\b", {"b"}},
      {Style::Windows, NameKind::Page, "C:\\A\\", "..\\AB\\b", {}},
      {Style::Windows, NameKind::Page, "C:\\A\\", "", {}},
      {Style::Windows, NameKind::Page, "C:\\A\\", "sub\\..", {}},
      {Style::Windows, NameKind::Page, "\\\\srv\\share\\A\\", "b\\c", {"b", "c"}},
      {Style::Windows, NameKind::Page, "\\\\srv\\share\\A\\", "..\\..\\x", {}},
      // A page's name is appended as text; an entry's path is joined below.
      {Style::Windows, NameKind::Page, "C:\\A", "b", {}},
      {Style::Windows, NameKind::Entry, "C:\\A", "b", {"b"}},
      {Style::Windows, NameKind::Entry, "C:\\A\\", "b. \\c", {}},
      {Style::Windows, NameKind::Page, "C:\\A\\", "b. \\c", {"b. ", "c"}},
      {Style::Windows, NameKind::Page, "C:\\A\\", "b\\c:d", {}},
      {Style::Slash, NameKind::Page, "/a/", "b\\c:d.", {"b\\c:d."}},
      {Style::Slash, NameKind::Page, "/a/", "/etc/passwd", {"etc", "passwd"}},
      {Style::Slash, NameKind::Page, "/a/", "x/", {"x"}, true},
      {Style::Slash, NameKind::Page, "/", "x", {"x"}},
      {Style::Slash, NameKind::Entry, "/a", "b/../../a/c", {"c"}},
      {Style::Slash, NameKind::Entry, "/a", "b/../../ab/c", {}},
      {Style::Slash, NameKind::Page, "", "x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " + " + c.name);
    PathBelow p;
    const Error e = placeBelow(c.folder, c.name, rulesFor(c.style, c.kind), p);
    EXPECT_EQ(e.ok(), !c.elements.empty()) << e.text();
    EXPECT_EQ(p.elements(), c.elements);
    if (!e) {
      expectPlainBelow(p, c.folder, c.style);
      EXPECT_EQ(p.namesFolder(), c.namesFolder);
    }
  }
}

TEST(PathBelow, NulAnywhereIsRefusedWithItsOwnText) {
  PathBelow p;
  const std::string nul("a\0b", 3);
  for (const auto& [folder, name] :
       {std::pair{std::string("/a/"), nul}, std::pair{"/a" + nul + "/", std::string("x")}}) {
    const Error e = placeBelow(folder, name, rulesFor(Style::Slash, NameKind::Page), p);
    EXPECT_EQ(e.text(), "path holds a NUL character");
  }
}

// The system's reading, by a stand-in: a page's name is opened, and so
// placed, in the form the system gives; an entry keeps the name it carries.
// Both must lie inside in that form too.
TEST(PathBelow, TheSystemsReadingDecidesAndAPageTakesItsForm) {
  const FullPathFn system = [](const std::string& p, std::string& full) {
    full = p == "C:\\F\\x. "   ? "C:\\F\\x"
           : p == "C:\\F\\..." ? "C:\\F\\"
           : p == "C:\\F\\far" ? "D:\\far"
           : p == "C:\\F\\s"   ? "C:\\F\\t:u"
           : p == "C:\\F\\y"   ? "\\\\?\\C:\\F\\y"
                               : p;
    return Error{};
  };
  struct Case {
    const char* name;
    std::vector<std::string> page;   // empty: refused
    std::vector<std::string> entry;  // empty: refused
  };
  const Case cases[] = {
      {"near", {"near"}, {"near"}},
      {"x. ", {"x"}, {}},  // rewritten: a page writes "x", an entry would not
      {"...", {}, {}},     // the folder itself as the system reads it
      {"far", {}, {}},     // another volume
      {"y", {}, {}},       // another form of volume
      {"s", {}, {"s"}},    // the system's form names a stream
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathBelow p;
    Error e = placeBelow("C:\\F\\", c.name, rulesFor(Style::Windows, NameKind::Page, system), p);
    EXPECT_EQ(p.elements(), c.page) << e.text();
    e = placeBelow("C:\\F\\", c.name, rulesFor(Style::Windows, NameKind::Entry, system), p);
    EXPECT_EQ(p.elements(), c.entry) << e.text();
  }
  const FullPathFn failing = [](const std::string&, std::string&) {
    return Error::system(3, "no", true);
  };
  PathBelow p;
  const Error e =
      placeBelow("C:\\F\\", "near", rulesFor(Style::Windows, NameKind::Page, failing), p);
  EXPECT_TRUE(e);
  EXPECT_FALSE(e.isNotFound()) << "a refusal is never a missing file";
}

TEST(PathBelow, ChildParentAndPrefixStayBelowTheSameFolder) {
  for (const Style style : {Style::Windows, Style::Slash}) {
    const std::string folder = style == Style::Windows ? "C:\\A\\" : "/a/";
    const char sep = path::separator(style);
    PathBelow staging;
    ASSERT_FALSE(placeBelow(folder, ".zq.staging-x", rulesFor(style, NameKind::Entry), staging));
    PathBelow file;
    ASSERT_FALSE(staging.child("7", file));
    EXPECT_EQ(file.folder(), staging.folder());
    EXPECT_EQ(file.elements(), (std::vector<std::string>{".zq.staging-x", "7"}));
    EXPECT_EQ(file.text(), staging.text() + sep + "7");
    EXPECT_EQ(file.parent().text(), staging.text());
    EXPECT_EQ(file.parent().elements(), staging.elements());
    EXPECT_TRUE(staging.parent().isFolderItself());
    EXPECT_EQ(staging.parent().text(), path::clean(folder, style));
    EXPECT_EQ(file.prefix(0).elements(), std::vector<std::string>{});
    EXPECT_EQ(file.prefix(5).text(), file.text());

    std::vector<std::string> refused = {"", ".", "..", "a/b", "../x"};
    if (style == Style::Windows) refused.insert(refused.end(), {"a\\b", "c:d", "e.", "f "});
    for (const std::string& name : refused) {
      PathBelow out;
      EXPECT_TRUE(staging.child(name, out)) << name;
      EXPECT_TRUE(out.elements().empty()) << name;
    }
    PathBelow out;
    EXPECT_TRUE(PathBelow().child("x", out)) << "nothing is below a path placed nowhere";
  }
}

}  // namespace
}  // namespace zq
