// What each service that puts an item in place does with what already
// stands at its target: nothing, a file, a read-only file, a folder or a
// link, for a write, an extraction and a move, on every system. A write
// replaces only a file it may write and never a link; an extraction and a
// move replace whatever stands there, a link itself and never what it leads
// to. Either way nothing outside the application folder changes and nothing
// set aside or staged stays behind.
//
// On Windows the link rows need links that Wine cannot make:
// tests/windows/links_below.sh makes them on the Unix side and names their
// root in ZQ_LINK_ROOT (it runs this table in zq_win_links_tests); elsewhere
// those rows are skipped there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "../support/zip_builder.h"
#include "app/functions/move_file_op.h"
#include "app/functions/write_file.h"
#include "app/host.h"
#include "app/unzip/do_unzip.h"
#include "test_support.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace zq {
namespace {

namespace fs = std::filesystem;

enum class Service { kWrite, kExtract, kMove };
enum class Occupant { kNothing, kFile, kReadOnlyFile, kFolder, kLink };
enum class Stands { kNew, kOld };

const char* nameOf(Service s) {
  switch (s) {
    case Service::kWrite:
      return "write";
    case Service::kExtract:
      return "extract";
    case Service::kMove:
      return "move";
  }
  return "?";
}

const char* nameOf(Occupant o) {
  switch (o) {
    case Occupant::kNothing:
      return "nothing";
    case Occupant::kFile:
      return "file";
    case Occupant::kReadOnlyFile:
      return "read-only file";
    case Occupant::kFolder:
      return "folder";
    case Occupant::kLink:
      return "link";
  }
  return "?";
}

const std::string kNew = "new content";
const std::string kOld = "old content";
const std::string kVictim = "outside the application folder";

// Whether this process may write a file that no one may write (the
// superuser may, on POSIX systems).
bool writesReadOnly() {
#ifdef _WIN32
  return false;
#else
  return ::geteuid() == 0;
#endif
}

struct Row {
  Service service;
  Occupant at;
  bool succeeds;
  Stands stands;
};

std::vector<Row> rows() {
  using S = Service;
  using O = Occupant;
  const Stands writeReadOnly = writesReadOnly() ? Stands::kNew : Stands::kOld;
  return {
      {S::kWrite, O::kNothing, true, Stands::kNew},
      {S::kWrite, O::kFile, true, Stands::kNew},
      // As a plain write: refused unless this process may write the file.
      {S::kWrite, O::kReadOnlyFile, writesReadOnly(), writeReadOnly},
      {S::kWrite, O::kFolder, false, Stands::kOld},
      {S::kWrite, O::kLink, false, Stands::kOld},
      {S::kExtract, O::kNothing, true, Stands::kNew},
      {S::kExtract, O::kFile, true, Stands::kNew},
      {S::kExtract, O::kReadOnlyFile, true, Stands::kNew},
      {S::kExtract, O::kFolder, true, Stands::kNew},
      {S::kExtract, O::kLink, true, Stands::kNew},
      {S::kMove, O::kNothing, true, Stands::kNew},
      {S::kMove, O::kFile, true, Stands::kNew},
      {S::kMove, O::kReadOnlyFile, true, Stands::kNew},
      {S::kMove, O::kFolder, true, Stands::kNew},
      {S::kMove, O::kLink, true, Stands::kNew},
  };
}

// The scratch root of one row: "app" (the application folder) with the
// target app/Alpha/t, "outside" with the file a link leads to, and
// "downloads" with the source of a move.
struct Scene {
  fs::path root;
  fs::path app() const { return root / "app"; }
  fs::path target() const { return app() / "Alpha" / "t"; }
  fs::path victim() const { return root / "outside" / "victim.txt"; }
  fs::path source() const { return root / "downloads" / "t"; }
  std::string appFolder() const {
    return app().string() + std::string(1, fs::path::preferred_separator);
  }
};

// Lays out the row's occupant; false (with `why`) where this system cannot
// make it.
bool layOut(const Scene& s, const Row& row, std::string& why) {
  test::putFile(s.victim(), kVictim);
  fs::create_directories(s.target().parent_path());
  switch (row.at) {
    case Occupant::kNothing:
      break;
    case Occupant::kFile:
      test::putFile(s.target(), kOld);
      break;
    case Occupant::kReadOnlyFile:
      test::putFile(s.target(), kOld);
      fs::permissions(s.target(), fs::perms::owner_read);
      break;
    case Occupant::kFolder:
      test::putFile(s.target() / "x", kOld);
      break;
    case Occupant::kLink:
#ifdef _WIN32
      // Made by links_below.sh before the program started.
      if (!fs::exists(s.target())) {
        why = "Wine makes no link of its own; tests/windows/links_below.sh runs this row";
        return false;
      }
#else
      (void)why;
      fs::create_symlink(fs::path("..") / ".." / "outside" / "victim.txt", s.target());
#endif
      break;
  }
  switch (row.service) {
    case Service::kWrite:
      break;
    case Service::kExtract:
      test::putFile(s.app() / "Alpha.zip", test::ZipBuilder().file("demo/t", kNew).build());
      break;
    case Service::kMove:
      test::putFile(s.source(), kNew);
      break;
  }
  return true;
}

Error run(const Scene& s, Service service) {
  switch (service) {
    case Service::kWrite:
      return DoWriteText(s.appFolder(), test::placed(s.appFolder(), s.target().string()), kNew);
    case Service::kExtract: {
      Host host;
      host.traceSink = [](const std::string&) {};
      return DoUnzip(host, s.appFolder(), "Alpha.zip");
    }
    case Service::kMove:
      return DoMoveFile(s.source().string(), (s.app() / "Alpha").string(), s.appFolder(), {});
  }
  return Error::make("no such service");
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

void expectOldOccupant(const Scene& s, Occupant at) {
  switch (at) {
    case Occupant::kNothing:
      EXPECT_FALSE(fs::exists(fs::symlink_status(s.target())));
      break;
    case Occupant::kFile:
      EXPECT_EQ(test::fileText(s.target()), kOld);
      break;
    case Occupant::kReadOnlyFile:
      EXPECT_EQ(test::fileText(s.target()), kOld);
      EXPECT_EQ(fs::status(s.target()).permissions() & fs::perms::owner_write, fs::perms::none)
          << "it is read-only still";
      break;
    case Occupant::kFolder:
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(s.target())));
      EXPECT_EQ(test::fileText(s.target() / "x"), kOld);
      break;
    case Occupant::kLink:
#ifndef _WIN32
      EXPECT_TRUE(fs::is_symlink(s.target()));
#endif
      // It leads where it led.
      EXPECT_EQ(test::fileText(s.target()), kVictim);
      break;
  }
}

// The row in the scratch root `root` (which exists).
void checkRow(const fs::path& root, const Row& row) {
  const Scene s{root};
  std::string why;
  if (!layOut(s, row, why)) GTEST_SKIP() << why;
  const Error e = run(s, row.service);
  EXPECT_EQ(!e, row.succeeds) << (e ? e.text() : std::string("no failure"));
  if (row.stands == Stands::kNew) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(s.target()))) << "a plain file stands";
    EXPECT_EQ(test::fileText(s.target()), kNew);
  } else {
    expectOldOccupant(s, row.at);
  }
  // Nothing set aside, staged or recorded stays in either folder; the
  // archive stays; the moved file left its source only if it stands.
  std::set<std::string> appNames = {"Alpha"};
  if (row.service == Service::kExtract) appNames.insert("Alpha.zip");
  EXPECT_EQ(namesIn(s.app()), appNames);
  const bool targetStands = row.at != Occupant::kNothing || row.stands == Stands::kNew;
  EXPECT_EQ(namesIn(s.app() / "Alpha"),
            targetStands ? std::set<std::string>{"t"} : std::set<std::string>{});
  if (row.service == Service::kMove) {
    EXPECT_EQ(fs::exists(s.source()), !row.succeeds) << "the source goes with a move only";
  }
  EXPECT_EQ(test::fileText(s.victim()), kVictim) << "what a link leads to is untouched";
  EXPECT_EQ(namesIn(s.victim().parent_path()), std::set<std::string>{"victim.txt"});
}

void PrintTo(const Row& row, std::ostream* out) {
  *out << nameOf(row.service) << " over " << nameOf(row.at);
}

class ReplaceTable : public ::testing::TestWithParam<Row> {};

TEST_P(ReplaceTable, OutcomeAndWhatStandsAfterwards) {
  const Row row = GetParam();
#ifdef _WIN32
  // The link rows' trees, made by links_below.sh: <root>\table\<service>.
  if (const char* links = std::getenv("ZQ_LINK_ROOT"); links && row.at == Occupant::kLink) {
    checkRow(fs::path(links) / "table" / nameOf(row.service), row);
    return;
  }
#endif
  test::TempFolder root;
  checkRow(root.path(), row);
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
  std::string name = std::string(nameOf(info.param.service)) + "_over_" + nameOf(info.param.at);
  for (char& c : name) {
    if (c == ' ' || c == '-') c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Services, ReplaceTable, ::testing::ValuesIn(rows()), rowName);

}  // namespace
}  // namespace zq
