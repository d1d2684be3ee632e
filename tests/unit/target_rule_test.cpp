#include <gtest/gtest.h>

#include <string>

#include "app/functions/target_path.h"

namespace zq {
namespace {

struct Case {
  const char* fileName;
  const char* target;  // nullptr: refused
};

// The target as a message shows it: a name that ends in a separator, and so
// can only be a folder, keeps it.
std::string shown(const PathBelow& target) {
  return target.text() +
         (target.namesFolder() ? std::string(1, path::separator(target.style())) : "");
}

void expectLexical(const std::string& folder, path::Style style, const Case& c) {
  PathBelow target;
  const Error e = resolveTarget(folder, c.fileName, style, nullptr, target);
  if (c.target) {
    EXPECT_FALSE(e) << c.fileName << ": " << e.text();
    EXPECT_EQ(shown(target), c.target) << c.fileName;
  } else {
    EXPECT_TRUE(e) << c.fileName << " accepted as " << target.text();
    EXPECT_TRUE(target.text().empty()) << c.fileName;
    EXPECT_TRUE(target.elements().empty()) << c.fileName;
    EXPECT_FALSE(e.isNotFound());
  }
}

TEST(TargetRule, WindowsFormBothSeparators) {
  const std::string folder = "C:\\Users\\o\\AppData\\Local\\ZendrikQuarv\\";
  const Case cases[] = {
      {"a.txt", "C:\\Users\\o\\AppData\\Local\\ZendrikQuarv\\a.txt"},
      {"sub/x\\y.bin", "C:\\Users\\o\\AppData\\Local\\ZendrikQuarv\\sub\\x\\y.bin"},
      {"sub\\..\\a.txt", "C:\\Users\\o\\AppData\\Local\\ZendrikQuarv\\a.txt"},
      {"./sub//.\\a", "C:\\Users\\o\\AppData\\Local\\ZendrikQuarv\\sub\\a"},
      {"..\\ZendrikQuarv\\a", "C:\\Users\\o\\AppData\\Local\\ZendrikQuarv\\a"},
      {"sub\\", "C:\\Users\\o\\AppData\\Local\\ZendrikQuarv\\sub\\"},
      {"..\\x", nullptr},
      {"../x", nullptr},
      {"sub/../../x", nullptr},
      {"..\\ZendrikQuarvX\\a", nullptr},  // a sibling sharing the prefix
      {"..", nullptr},
      {".", nullptr},
      {"", nullptr},  // the folder itself is no file in it
      {"sub\\..", nullptr},
  };
  for (const Case& c : cases) expectLexical(folder, path::Style::Windows, c);
}

TEST(TargetRule, SlashFormOnlySlashSeparates) {
  const std::string folder = "/home/o/.local/share/ZendrikQuarv/";
  const Case cases[] = {
      {"a.txt", "/home/o/.local/share/ZendrikQuarv/a.txt"},
      {"sub/../b", "/home/o/.local/share/ZendrikQuarv/b"},
      {"/etc/passwd", "/home/o/.local/share/ZendrikQuarv/etc/passwd"},
      {"..\\..\\x", "/home/o/.local/share/ZendrikQuarv/..\\..\\x"},
      {"../ZendrikQuarv/c", "/home/o/.local/share/ZendrikQuarv/c"},
      {"../x", nullptr},
      {"a/../../x", nullptr},
      {"../../../../../../etc/passwd", nullptr},
  };
  for (const Case& c : cases) expectLexical(folder, path::Style::Slash, c);
}

TEST(TargetRule, AnUnknownFolderRefusesEveryName) {
  PathBelow target;
  EXPECT_TRUE(resolveTarget("", "a.txt", path::Style::Windows, nullptr, target));
  EXPECT_TRUE(resolveTarget("", "a.txt", target));
}

TEST(TargetRule, TheSystemFormMustStayInsideToo) {
  // The system's reading of a name may differ from the lexical one; whatever
  // it answers is checked again and is what gets opened.
  const std::string folder = "C:\\F\\";
  auto system = [](const std::string& p, std::string& full) {
    full = p == "C:\\F\\..."   ? "C:\\F\\"
           : p == "C:\\F\\x. " ? "C:\\F\\x"
           : p == "C:\\F\\far" ? "D:\\far"
                               : p;
    return Error{};
  };
  struct SysCase {
    const char* fileName;
    const char* target;
  } cases[] = {{"...", nullptr}, {"far", nullptr}, {"x. ", "C:\\F\\x"}, {"y", "C:\\F\\y"}};
  for (const SysCase& c : cases) {
    PathBelow target;
    const Error e = resolveTarget(folder, c.fileName, path::Style::Windows, system, target);
    EXPECT_EQ(!e, c.target != nullptr) << c.fileName << " -> " << target.text();
    if (c.target) {
      EXPECT_EQ(target.text(), c.target);
    }
  }
  auto failing = [](const std::string&, std::string&) { return Error::system(3, "no", true); };
  PathBelow target;
  const Error e = resolveTarget(folder, "y", path::Style::Windows, failing, target);
  EXPECT_TRUE(e);
  EXPECT_FALSE(e.isNotFound()) << "a refusal is never a missing file";
}

#ifdef _WIN32
// What Windows itself makes of awkward spellings (GetFullPathNameW).
TEST(TargetRule, WindowsSpellingsAreCheckedAsWindowsReadsThem) {
  const std::string folder = "C:\\zq-home\\AppData\\Local\\ZendrikQuarv\\";
  const char* refused[] = {
      "...",               // trailing dots go: the folder itself
      "sub\\..\\..",       // lexically the parent
      "..\\.\\..\\x",      // lexically outside
      "\\\\?\\..\\..\\x",  // a device prefix inside the name is only text
  };
  for (const char* name : refused) {
    PathBelow target;
    EXPECT_TRUE(resolveTarget(folder, name, target)) << name << " accepted as " << target.text();
  }
  const Case accepted[] = {
      {"a.txt", "C:\\zq-home\\AppData\\Local\\ZendrikQuarv\\a.txt"},
      {"sub/b.txt", "C:\\zq-home\\AppData\\Local\\ZendrikQuarv\\sub\\b.txt"},
      // The name Windows opens, not the one given: trailing dots and spaces go.
      {"c.txt.", "C:\\zq-home\\AppData\\Local\\ZendrikQuarv\\c.txt"},
      {"d.txt  ", "C:\\zq-home\\AppData\\Local\\ZendrikQuarv\\d.txt"},
      // A second drive letter inside the name leads nowhere else.
      {"D:\\..\\e.txt", "C:\\zq-home\\AppData\\Local\\ZendrikQuarv\\e.txt"},
  };
  for (const Case& c : accepted) {
    PathBelow target;
    const Error e = resolveTarget(folder, c.fileName, target);
    EXPECT_FALSE(e) << c.fileName << ": " << e.text();
    EXPECT_EQ(shown(target), c.target);
  }
}
#endif

}  // namespace
}  // namespace zq
