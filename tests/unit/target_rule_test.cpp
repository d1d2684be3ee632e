#include <gtest/gtest.h>

#include <string>

#include "app/functions/target_path.h"

namespace zq {
namespace {

struct Case {
  const char* fileName;
  const char* target;  // nullptr: refused
};

void expectLexical(const std::string& folder, path::Style style, const Case& c) {
  std::string target = "stale";
  const Error e = resolveTarget(folder, c.fileName, style, nullptr, target);
  if (c.target) {
    EXPECT_FALSE(e) << c.fileName << ": " << e.text();
    EXPECT_EQ(target, c.target) << c.fileName;
  } else {
    EXPECT_TRUE(e) << c.fileName << " accepted as " << target;
    EXPECT_TRUE(target.empty()) << c.fileName;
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
  std::string target;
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
    std::string target;
    const Error e = resolveTarget(folder, c.fileName, path::Style::Windows, system, target);
    EXPECT_EQ(!e, c.target != nullptr) << c.fileName << " -> " << target;
    if (c.target) {
      EXPECT_EQ(target, c.target);
    }
  }
  auto failing = [](const std::string&, std::string&) { return Error::system(3, "no", true); };
  std::string target;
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
    std::string target;
    EXPECT_TRUE(resolveTarget(folder, name, target)) << name << " accepted as " << target;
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
    std::string target;
    const Error e = resolveTarget(folder, c.fileName, target);
    EXPECT_FALSE(e) << c.fileName << ": " << e.text();
    EXPECT_EQ(target, c.target);
  }
}
#endif

}  // namespace
}  // namespace zq
