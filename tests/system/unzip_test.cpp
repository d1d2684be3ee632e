#include "app/unzip/do_unzip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../hostile/hostile_names.h"
#include "../support/zip_builder.h"
#include "app/functions/target_path.h"
#include "app/host.h"
#include "core/path_rules.h"
#include "core/unzip_naming.h"
#include "test_support.h"

namespace zq {
namespace {

namespace fs = std::filesystem;
using test::ZipBuilder;
using test::ZipItem;

const char kSep = path::separator(path::kPlatform);

// Paths are UTF-8 texts here, as in the host.
fs::path fsPath(const std::string& p) { return fs::path(std::u8string(p.begin(), p.end())); }
std::string text(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// A fresh folder holding "app", the application folder of these tests, and
// room beside it for files that extraction must never touch.
class Scratch {
 public:
  Scratch() : root_(text(folder_.path())) { fs::create_directories(fsPath(app())); }

  const std::string& root() const { return root_; }
  std::string app() const { return root_ + kSep + "app"; }  // F: no final separator
  std::string src() const { return app() + kSep; }          // as the service passes it

 private:
  test::TempFolder folder_;
  std::string root_;
};

// `base` followed by the elements, joined with the platform's separator.
std::string at(std::string base, std::initializer_list<std::string> elements) {
  for (const std::string& e : elements) base += kSep + e;
  return base;
}

void put(const std::string& file, const std::string& bytes) {
  fs::create_directories(fsPath(file).parent_path());
  std::ofstream out(fsPath(file), std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << file;
}

std::string get(const std::string& file) {
  std::ifstream in(fsPath(file), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool present(const std::string& p) { return fs::exists(fsPath(p)); }

// Every regular file and folder below `folder`, as paths relative to it.
std::set<std::string> tree(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(fsPath(folder))) {
    out.insert(text(fs::relative(e.path(), fsPath(folder))));
  }
  return out;
}

struct Outcome {
  Error error;
  std::vector<std::string> traces;  // without the date-time prefix and line break
};

Outcome extract(const std::string& src, const std::string& filename) {
  Outcome r;
  Host host;
  host.traceSink = [&](const std::string& line) {
    // "YYYY/MM/DD HH:MM:SS " then the text and a line break.
    EXPECT_GE(line.size(), 21u);
    EXPECT_EQ(line.back(), '\n');
    r.traces.push_back(line.substr(20, line.size() - 21));
  };
  r.error = DoUnzip(host, src, filename);
  return r;
}

TEST(DoUnzip, WorkedExamplesLandWhereTheNamingRulesSay) {
  Scratch s;
  const std::string F = s.app();
  struct Row {
    std::string name;
    std::string target;  // empty: no file of its own is checked
  };
  const std::vector<Row> rows = {
      {"demo/Alpha.dll", at(F, {"Alpha", "Alpha.dll"})},
      {"demo/Presets/Init.preset", at(F, {"Alpha", "Presets", "Init.preset"})},
      {"Docs/demo/Manual.pdf", at(F, {"Alpha", "Docs", "Manual.pdf"})},
      {"Xdemo/notes.txt", at(F, {"Alpha", "Xnotes.txt"})},
#ifdef _WIN32
      {"demo\\Alpha2.dll", at(F, {"Alpha", "demo", "Alpha2.dll"})},
#else
      {"demo\\Alpha2.dll", at(F, {"Alpha", "demo\\Alpha2.dll"})},
#endif
      {"../Shared.dll", at(F, {"Shared.dll"})},
      {"Alpha_at_/Shared/Alpha.cfg", ""},  // replaced by the row two below
      {"Alpha_at_/demo/Alpha.dll", at(F, {"demo", "Alpha.dll"})},
      {"Alpha_at_//Shared/./Alpha.cfg", at(F, {"Shared", "Alpha.cfg"})},
      {"Tools/Extra_at_/Extra.cfg", at(F, {"Extra_at_", "Extra.cfg"})},
      {"/Alpha_at_/x.dll", at(F, {"Alpha_at_", "x.dll"})},
      // Bytes outside valid UTF-8 become U+FFFD in the file name.
      {"demo/bad\xff.txt", at(F, {"Alpha", "bad\xEF\xBF\xBD.txt"})},
  };
  ZipBuilder b;
  for (std::size_t i = 0; i < rows.size(); ++i)
    b.file(rows[i].name, "content " + std::to_string(i));
  put(at(F, {"Alpha.zip"}), b.build());

  const Outcome r = extract(s.src(), "Alpha.zip");
  ASSERT_FALSE(r.error) << r.error.text();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].target.empty()) continue;
    EXPECT_EQ(get(rows[i].target), "content " + std::to_string(i)) << rows[i].name;
  }
  EXPECT_EQ(r.traces.size(), 7u * 1 + 5u * 3);  // rule A entries trace once, rule B thrice
  EXPECT_EQ(r.traces[0], at(F, {"Alpha", "Alpha.dll"}));
  EXPECT_TRUE(present(at(F, {"Alpha.zip"}))) << "the package stays";
}

TEST(DoUnzip, RefusedTargetsStopWithTheIllegalPathErrorAndChangeNothing) {
  struct Row {
    std::string name;
    bool folder;
    std::string target;  // relative to the scratch root
  };
  const std::vector<Row> rows = {
      {"../../Other.dll", false, "Other.dll"},
      {"Alpha_at_/", true, "app"},
      {"Readme_at_.txt", false, "app"},
      {"Alpha_at_\\Shared\\Alpha.cfg", false, "app"},
      {"Alpha_at_/../Other.dll", false, "Other.dll"},
      {"../../app", true, "app"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch s;
    put(at(s.app(), {"keep.txt"}), "kept");
    ZipBuilder b;
    b.file("demo/first.txt", "first");
    if (row.folder) {
      b.folder(row.name);
    } else {
      b.file(row.name, "bad");
    }
    b.file("demo/after.txt", "never written");
    put(at(s.app(), {"Alpha.zip"}), b.build());

    const Outcome r = extract(s.src(), "Alpha.zip");
    const std::string target = at(s.root(), {row.target});
    EXPECT_EQ(r.error.text(), target + ": illegal file path");
    ASSERT_FALSE(r.traces.empty());
    EXPECT_EQ(r.traces.back(), target);
    EXPECT_EQ(get(at(s.app(), {"keep.txt"})), "kept");
    EXPECT_EQ(get(at(s.app(), {"Alpha", "first.txt"})), "first") << "earlier entries stay";
    EXPECT_FALSE(present(at(s.app(), {"Alpha", "after.txt"}))) << "later entries untouched";
    EXPECT_EQ(tree(s.root()),
              (std::set<std::string>{"app", at("app", {"Alpha"}), at("app", {"Alpha", "first.txt"}),
                                     at("app", {"Alpha.zip"}), at("app", {"keep.txt"})}));
  }
}

TEST(DoUnzip, TraceLinesOfEachRule) {
  Scratch s;
  const std::string F = s.app();
  ZipBuilder b;
  b.file("demo/Alpha.dll", "a").file("Alpha_at_/Shared/Alpha.cfg", "c").folder("Alpha_at_/Shared/");
  put(at(F, {"Alpha.zip"}), b.build());
  const Outcome r = extract(s.src(), "Alpha.zip");
  ASSERT_FALSE(r.error) << r.error.text();
  const std::vector<std::string> expected = {
      at(F, {"Alpha", "Alpha.dll"}),
      "[Alpha_at_ Shared Alpha.cfg]",
      "Shared/Alpha.cfg",
      at(F, {"Shared", "Alpha.cfg"}),
      "[Alpha_at_ Shared ]",
      "Shared",
      at(F, {"Shared"}),
  };
  EXPECT_EQ(r.traces, expected);
  // The folder entry came after the file inside it and emptied the folder.
  ASSERT_TRUE(fs::is_directory(fsPath(at(F, {"Shared"}))));
  EXPECT_TRUE(fs::is_empty(fsPath(at(F, {"Shared"}))));
}

TEST(DoUnzip, FolderEntryEmptiesThePackageFolderAndRepeatedExtractionReplaces) {
  Scratch s;
  const std::string F = s.app();
  put(at(F, {"Alpha", "old.txt"}), "left by an earlier version");
  put(at(F, {"Alpha.zip"}), ZipBuilder().folder("demo/").file("demo/a.txt", "v1").build());
  ASSERT_FALSE(extract(s.src(), "Alpha.zip").error);
  EXPECT_FALSE(present(at(F, {"Alpha", "old.txt"})));
  EXPECT_EQ(get(at(F, {"Alpha", "a.txt"})), "v1");

  // Without a folder entry, files of the earlier version stay; the package's
  // own files are replaced, also when read-only.
  put(at(F, {"Alpha", "stray.txt"}), "stray");
  fs::permissions(fsPath(at(F, {"Alpha", "a.txt"})), fs::perms::owner_read,
                  fs::perm_options::replace);
  ZipItem readOnly;
  readOnly.name = "demo/ro.txt";
  readOnly.data = "read-only entry";
  readOnly.madeBy = test::kMadeByDos;
  readOnly.attributes = 0x01;
  put(at(F, {"Alpha.zip"}), ZipBuilder().file("demo/a.txt", "v2").add(readOnly).build());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const Outcome r = extract(s.src(), "Alpha.zip");
    ASSERT_FALSE(r.error) << r.error.text();
    EXPECT_EQ(get(at(F, {"Alpha", "a.txt"})), "v2");
    EXPECT_EQ(get(at(F, {"Alpha", "ro.txt"})), "read-only entry");
    EXPECT_EQ(get(at(F, {"Alpha", "stray.txt"})), "stray");
  }
#ifndef _WIN32
  const auto perms = fs::status(fsPath(at(F, {"Alpha", "ro.txt"}))).permissions();
  EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none);
#endif
}

TEST(DoUnzip, ArchiveWithoutEntriesWritesNothing) {
  Scratch s;
  put(at(s.app(), {"Alpha.zip"}), ZipBuilder().build());
  const Outcome r = extract(s.src(), "Alpha.zip");
  EXPECT_FALSE(r.error) << r.error.text();
  EXPECT_TRUE(r.traces.empty());
  EXPECT_EQ(tree(s.app()), std::set<std::string>{"Alpha.zip"});
}

TEST(DoUnzip, PackageNamesDecideThePackageFolder) {
  {
    SCOPED_TRACE("packs/Alpha.zip");
    Scratch s;
    put(at(s.app(), {"packs", "Alpha.zip"}), ZipBuilder().file("demo/x.dll", "x").build());
    ASSERT_FALSE(extract(s.src(), "packs/Alpha.zip").error);
    EXPECT_EQ(get(at(s.app(), {"packs", "Alpha", "x.dll"})), "x");
  }
  {
    SCOPED_TRACE(".zip: entries land in the application folder itself");
    Scratch s;
    put(at(s.app(), {".zip"}), ZipBuilder().file("demo/x.dll", "x").folder("demo/").build());
    const Outcome r = extract(s.src(), ".zip");
    EXPECT_EQ(get(at(s.app(), {"x.dll"})), "x");
    EXPECT_EQ(r.error.text(), s.app() + ": illegal file path");
    EXPECT_TRUE(present(at(s.app(), {"x.dll"}))) << "the refused folder entry removed nothing";
  }
  {
    SCOPED_TRACE("Alpha: the package folder is the archive's own path");
    Scratch s;
    const std::string bytes = ZipBuilder().file("x.dll", "x").build();
    put(at(s.app(), {"Alpha"}), bytes);
    EXPECT_TRUE(extract(s.src(), "Alpha").error);
    EXPECT_EQ(get(at(s.app(), {"Alpha"})), bytes);
  }
}

TEST(DoUnzip, TargetsThatHoldTheArchiveFailBeforeAnythingIsRemoved) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Alpha", "demo/"},                   // the package folder is the archive
      {"packs/Alpha.zip", "x_at_/packs/"},  // a folder that holds it
      {"packs/Alpha.zip", "x_at_/packs/Alpha.zip"},
  };
  for (const auto& [fileName, entry] : cases) {
    SCOPED_TRACE(fileName + " " + entry);
    Scratch s;
    ZipBuilder b;
    if (entry.back() == '/') {
      b.folder(entry);
    } else {
      b.file(entry, "overwrite");
    }
    b.file("x_at_/after.txt", "after");
    const std::string bytes = b.build();
    std::string archive = s.src() + fileName;
    put(archive, bytes);
    const Outcome r = extract(s.src(), fileName);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(get(archive), bytes);
    EXPECT_FALSE(present(at(s.app(), {"after.txt"})));
  }
}

TEST(DoUnzip, Zip64PackagesExtract) {
  Scratch s;
  ZipItem big;
  big.name = "demo/big.bin";
  big.data = std::string(300000, 'z') + "end";
  big.zip64 = true;
  big.descriptor = true;
  ZipItem stored = big;
  stored.name = "demo/stored.bin";
  stored.method = 0;
  put(at(s.app(), {"Alpha.zip"}), ZipBuilder().add(big).add(stored).zip64End().build());
  const Outcome r = extract(s.src(), "Alpha.zip");
  ASSERT_FALSE(r.error) << r.error.text();
  EXPECT_TRUE(get(at(s.app(), {"Alpha", "big.bin"})) == big.data);
  EXPECT_TRUE(get(at(s.app(), {"Alpha", "stored.bin"})) == big.data);
}

TEST(DoUnzip, FailedEntryKeepsTheInstalledFileItWasToReplace) {
  const std::string data(200000, 'd');
  struct Case {
    const char* what;
    ZipItem item;
  };
  auto item = [&](std::uint16_t method) {
    ZipItem it;
    it.name = "demo/target.dll";
    it.data = data;
    it.method = method;
    return it;
  };
  std::vector<Case> cases;
  ZipItem crc = item(8);
  crc.crc = 1234;
  cases.push_back({"CRC-32 mismatch", crc});
  ZipItem size = item(0);
  size.size = data.size() + 10;
  cases.push_back({"size mismatch", size});
  cases.push_back({"unsupported method", item(14)});
  ZipItem encrypted = item(8);
  encrypted.flags = 1;
  cases.push_back({"encrypted", encrypted});
  ZipItem damaged = item(8);
  damaged.payload = test::deflateRaw(data).substr(0, 40);
  cases.push_back({"damaged data", damaged});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch s;
    const std::string F = s.app();
    put(at(F, {"Alpha", "target.dll"}), "old version");
    put(at(F, {"Alpha.zip"}), ZipBuilder()
                                  .file("demo/before.txt", "before")
                                  .add(c.item)
                                  .file("demo/after.txt", "after")
                                  .build());
    const Outcome r = extract(s.src(), "Alpha.zip");
    EXPECT_TRUE(r.error);
    EXPECT_EQ(get(at(F, {"Alpha", "before.txt"})), "before");
    EXPECT_FALSE(present(at(F, {"Alpha", "after.txt"})));
    // The installed file stays as it was; nothing of the failed entry takes
    // its place, not even a staging file.
    EXPECT_EQ(get(at(F, {"Alpha", "target.dll"})), "old version");
    EXPECT_EQ(tree(at(F, {"Alpha"})), (std::set<std::string>{"before.txt", "target.dll"}));
    EXPECT_EQ(tree(F), (std::set<std::string>{"Alpha.zip", "Alpha", at("Alpha", {"before.txt"}),
                                              at("Alpha", {"target.dll"})}));
  }
}

TEST(DoUnzip, BrokenOrMissingArchivesChangeNothing) {
  Scratch s;
  const std::string full = ZipBuilder().file("demo/a.txt", std::string(5000, 'a')).build();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"truncated", full.substr(0, full.size() - 30)},
      {"not a zip", "plain text"},
      {"empty file", ""},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    put(at(s.app(), {"Alpha.zip"}), bytes);
    EXPECT_TRUE(extract(s.src(), "Alpha.zip").error);
    EXPECT_EQ(tree(s.app()), std::set<std::string>{"Alpha.zip"});
  }
  const Outcome missing = extract(s.src(), "Missing.zip");
  EXPECT_TRUE(missing.error.isNotFound()) << missing.error.text();
  // An empty application folder path: the first entry can never be placed.
  put(at(s.app(), {"Alpha.zip"}), full);
  const Outcome empty = extract("", s.src() + "Alpha.zip");
  EXPECT_EQ(empty.error.text(), at(s.app(), {"Alpha", "a.txt"}) + ": illegal file path");
  EXPECT_EQ(tree(s.app()), std::set<std::string>{"Alpha.zip"});
}

TEST(DoUnzip, HostileNamesNeverWriteOutsideTheApplicationFolder) {
  Scratch probe;
  std::string root = probe.root();
  for (char& c : root) {
    if (c == '\\') c = '/';
  }
  using namespace std::string_literals;
  std::vector<std::string> names = {
      root + "/evil.txt",
      "/evil.txt",
      "C:/evil.txt",
      "C:\\evil.txt",
      "C:evil.txt",
      "\\\\server\\share\\evil.txt",
      "//server/share/evil.txt",
      "\\\\?\\C:\\evil.txt",
      "../../evil.txt",
      "..\\..\\evil.txt",
      "demo/../../../evil.txt",
      "a/../../../evil.txt",
      "..",
      "../",
      ".. /.. /evil.txt",
      "x_at_/../../evil.txt",
      "x_at_/..\\..\\evil.txt",
      "x_at_/.. /.. /evil.txt",
      "x_at_/" + root + "/evil.txt",
      "de\0mo/../../evil.txt"s,
      "ok\0/../../../evil.txt"s,
      "evil\xff\xfe.txt",
      "demo/link",
  };
  for (const test::hostile::HostileName& n : test::hostile::names()) names.push_back(n.name);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Scratch s;
    put(at(s.root(), {"victim.txt"}), "untouched");
    ZipItem it;
    it.name = name;
    it.data = "../../victim.txt";
    if (name == "demo/link") it.attributes = 0120777u << 16;
    ZipBuilder b;
    b.add(it);
    const bool link = name == "demo/link";
    if (!link) {  // the same name once more as a folder entry
      it.attributes = test::kUnixFolder;
      it.name = name + "/";
      b.add(it);
    }
    put(at(s.app(), {"Alpha.zip"}), b.build());
    const Outcome r = extract(s.src(), "Alpha.zip");
    if (link) {  // a link entry becomes a regular file holding the link's text
      ASSERT_FALSE(r.error) << r.error.text();
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fsPath(at(s.app(), {"Alpha", "link"})))));
      EXPECT_EQ(get(at(s.app(), {"Alpha", "link"})), "../../victim.txt");
    }
    EXPECT_EQ(get(at(s.root(), {"victim.txt"})), "untouched");
    for (const auto& e : fs::recursive_directory_iterator(fsPath(s.root()))) {
      const std::string rel = text(fs::relative(e.path(), fsPath(s.root())));
      EXPECT_TRUE(rel == "victim.txt" || rel == "app" || rel.rfind(at("app", {""}), 0) == 0) << rel;
      EXPECT_FALSE(fs::is_symlink(e.symlink_status())) << rel;
    }
  }
}

// The trace lines a one-by-one extraction writes for the first `count`
// entries: each entry's lines before the next entry's.
std::vector<std::string> tracesInOrder(const Scratch& s, const std::vector<ZipItem>& items,
                                       std::size_t count) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) {
    const unzip::Placement place =
        unzip::placeEntry(s.src(), "Alpha", items[i].name, path::kPlatform, platformFullPath());
    out.insert(out.end(), place.traces.begin(), place.traces.end());
  }
  return out;
}

ZipItem fileItem(const std::string& name, const std::string& data) {
  ZipItem it;
  it.name = name;
  it.data = data;
  return it;
}

ZipItem folderItem(const std::string& name) {
  ZipItem it;
  it.name = name;
  it.attributes = test::kUnixFolder;
  return it;
}

// Entries are staged ahead on other threads and put in place in order; the
// cases where the two could differ leave what a one-by-one extraction leaves.
#ifndef _WIN32
// Descriptors open in this process.
std::size_t openDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// An update holds each file it replaces open until that file's rename is
// done, then lets it go on another thread: afterwards every replaced file
// is closed (its space given back), whether the update ended whole or at a
// failing entry, and every target is the old version or the new one.
TEST(DoUnzip, AnUpdateLetsGoOfEveryFileItReplaced) {
  constexpr int kFiles = 600;  // more than one batch of flushes
  const auto name = [](int i) { return "f" + std::to_string(i) + ".txt"; };
  struct Case {
    const char* what;
    bool lastFails;
  };
  for (const Case c : {Case{"whole", false}, Case{"last entry fails", true}}) {
    SCOPED_TRACE(c.what);
    Scratch s;
    const std::string F = s.app();
    ZipBuilder first;
    for (int i = 0; i < kFiles; ++i) first.file("demo/" + name(i), "old " + std::to_string(i));
    put(at(F, {"Alpha.zip"}), first.build());
    ASSERT_FALSE(extract(s.src(), "Alpha.zip").error);

    ZipBuilder second;
    for (int i = 0; i < kFiles; ++i) {
      ZipItem it = fileItem("demo/" + name(i), "new " + std::to_string(i));
      if (c.lastFails && i == kFiles - 1) it.crc = 1234;
      second.add(it);
    }
    put(at(F, {"Alpha.zip"}), second.build());
    const std::size_t before = openDescriptors();
    const Outcome r = extract(s.src(), "Alpha.zip");
    EXPECT_EQ(static_cast<bool>(r.error), c.lastFails) << r.error.text();
    EXPECT_EQ(openDescriptors(), before);
    for (int i = 0; i < kFiles; ++i) {
      const bool kept = c.lastFails && i == kFiles - 1;
      EXPECT_EQ(get(at(F, {"Alpha", name(i)})), (kept ? "old " : "new ") + std::to_string(i));
    }
    EXPECT_EQ(tree(at(F, {"Alpha"})).size(), static_cast<std::size_t>(kFiles));
  }
}
#endif

TEST(DoUnzip, EntriesStagedAheadLeaveWhatAOneByOneExtractionLeaves) {
  // Many small entries after a slow one, so that the workers stage them
  // while the slow one is still being read.
  auto manyAfter = [](std::vector<ZipItem> items, const ZipItem& slow) {
    items.push_back(slow);
    for (int i = 0; i < 40; ++i) {
      items.push_back(fileItem("x_at_/Shared/late" + std::to_string(i) + ".txt", "late"));
    }
    return items;
  };
  ZipItem badCrc = fileItem("x_at_/Shared/slow.bin", std::string(3 << 20, 's'));
  badCrc.crc = 1;
  ZipItem damaged = fileItem("demo/slow.bin", std::string(3 << 20, 'd'));
  const std::string deflated = test::deflateRaw(damaged.data);
  damaged.payload = deflated.substr(0, deflated.size() / 2);
  const std::string sharedLate = at("Shared", {"late7.txt"});
  const std::string alpha = "Alpha";

  struct Row {
    const char* what;
    std::vector<ZipItem> items;
    std::map<std::string, std::string> before;  // files below the application folder
    std::size_t committed;  // entries whose trace lines are written (the failed one included)
    bool fails;
    std::map<std::string, std::string> after;  // every file below the application folder
    std::set<std::string> folders;             // every folder below it
  };
  const std::vector<Row> rows = {
      {"a CRC-32 failure with later entries staged: the target stays, later entries unwritten",
       manyAfter({fileItem("demo/a.txt", "a"), fileItem("x_at_/Shared/first.txt", "1")}, badCrc),
       {{at("Shared", {"slow.bin"}), "old"}, {sharedLate, "old"}},
       3,
       true,
       {{at(alpha, {"a.txt"}), "a"},
        {at("Shared", {"first.txt"}), "1"},
        {at("Shared", {"slow.bin"}), "old"},
        {sharedLate, "old"}},
       {alpha, "Shared"}},
      {"damaged data in a package folder entry, later entries staged",
       manyAfter({fileItem("demo/a.txt", "a")}, damaged),
       {{at(alpha, {"slow.bin"}), "old"}},
       2,
       true,
       {{at(alpha, {"a.txt"}), "a"}, {at(alpha, {"slow.bin"}), "old"}},
       {alpha}},
      {"an illegal path after entries staged behind it",
       manyAfter({fileItem("demo/a.txt", "a")}, fileItem("x_at_/../../evil.txt", "evil")),
       {},
       2,
       true,
       {{at(alpha, {"a.txt"}), "a"}},
       {alpha}},
      {"a later entry replaces an earlier one's target, and a file that was there",
       {fileItem("demo/a.txt", "one"), fileItem("demo/b.txt", "new"), fileItem("demo/a.txt", "two"),
        fileItem("x_at_/Shared/a.txt", "three"), fileItem("x_at_/Shared/a.txt", "four")},
       {{at(alpha, {"b.txt"}), "old"}},
       5,
       false,
       {{at(alpha, {"a.txt"}), "two"},
        {at(alpha, {"b.txt"}), "new"},
        {at("Shared", {"a.txt"}), "four"}},
       {alpha, "Shared"}},
      {"a folder entry after files below it empties the folder; files after it stay",
       {fileItem("demo/sub/x.txt", "x"), fileItem("demo/sub/deep/y.txt", "y"),
        folderItem("demo/sub/"), fileItem("demo/sub/z.txt", "z"),
        fileItem("demo/sub/deep/w.txt", "w")},
       {},
       5,
       false,
       {{at(alpha, {"sub", "z.txt"}), "z"}, {at(alpha, {"sub", "deep", "w.txt"}), "w"}},
       {alpha, at(alpha, {"sub"}), at(alpha, {"sub", "deep"})}},
      {"a file entry where this extraction made a folder; a file below it then fails",
       {fileItem("demo/d/x.txt", "x"), fileItem("demo/d", "now a file"),
        fileItem("demo/d/y.txt", "y"), fileItem("demo/after.txt", "after")},
       {},
       3,
       true,
       {{at(alpha, {"d"}), "now a file"}},
       {alpha}},
      {"a file entry where a folder stood before the extraction",
       {fileItem("demo/old", "file"), fileItem("demo/next.txt", "next")},
       {{at(alpha, {"old", "inner.txt"}), "inner"}},
       2,
       false,
       {{at(alpha, {"old"}), "file"}, {at(alpha, {"next.txt"}), "next"}},
       {alpha}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Scratch s;
    for (const auto& [file, bytes] : row.before) put(at(s.app(), {file}), bytes);
    ZipBuilder b;
    for (const ZipItem& it : row.items) b.add(it);
    put(at(s.app(), {"Alpha.zip"}), b.build());

    const Outcome r = extract(s.src(), "Alpha.zip");
    EXPECT_EQ(static_cast<bool>(r.error), row.fails) << r.error.text();
    EXPECT_EQ(r.traces, tracesInOrder(s, row.items, row.committed));
    std::set<std::string> expected = row.folders;
    expected.insert("Alpha.zip");
    for (const auto& [file, bytes] : row.after) {
      expected.insert(file);
      EXPECT_EQ(get(at(s.app(), {file})), bytes) << file;
    }
    // Nothing staged stays behind, neither files nor the staging folder.
    EXPECT_EQ(tree(s.app()), expected);
  }
}

TEST(DoUnzip, StagingFoldersLeftByAnInterruptedExtractionAreRemovedByTheNext) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the next extraction fails" : "the next extraction succeeds");
    Scratch s;
    const std::string F = s.app();
    put(at(F, {".zq.staging-k3j9x0aa2b", "17"}), "half of an entry");
    put(at(F, {".zq.staging-z", "deep", "3"}), "another");
    put(at(F, {".zq.stagingless", "kept.txt"}), "not ours");
    put(at(F, {"Alpha", "kept.txt"}), "kept");
    ZipItem entry = fileItem("demo/a.txt", "a");
    if (fails) entry.crc = 7;
    put(at(F, {"Alpha.zip"}), ZipBuilder().add(entry).build());
    EXPECT_EQ(static_cast<bool>(extract(s.src(), "Alpha.zip").error), fails);
    std::set<std::string> expected = {"Alpha.zip", ".zq.stagingless",
                                      at(".zq.stagingless", {"kept.txt"}), "Alpha",
                                      at("Alpha", {"kept.txt"})};
    if (!fails) expected.insert(at("Alpha", {"a.txt"}));
    EXPECT_EQ(tree(F), expected);
  }
}

}  // namespace
}  // namespace zq
