// Archives as the common archiving tools write them (to a file, to standard
// output, from standard input, with ZIP64 records), read back entry by entry.
// The Linux build runs it, where the tools are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../support/zip_builder.h"
#include "core/zip_reader.h"
#include "test_support.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

// Reads a little-endian number: the loop runs from the last byte down, so the bytes 34 12 (hex)
// give 0x12 and then 0x1234. The cast to an unsigned byte keeps a char above 0x7F from spreading
// its sign over the higher bits. There is no range check, so the caller makes sure that the bytes
// exist.
std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes; i-- > 0;) v = v << 8 | static_cast<std::uint8_t>(s[at + i]);
  return v;
}

// How the archive ends, read independently of the reader under test: the last
// end record, what stands before it and what follows it.
std::string layoutOf(const std::string& bytes) {
  // The search runs from the back, since the same four bytes may also occur inside an entry's
  // data. The fixed part of an end record is 22 bytes; the next check keeps all reads below inside
  // the string.
  const std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos || end + 22 > bytes.size()) return "no end record";
  // The ZIP64 locator is 20 bytes long and stands directly before the end record. Testing end >=
  // 20 first keeps the subtraction from wrapping.
  const bool locator = end >= 20 && bytes.compare(end - 20, 4, "PK\x06\x07") == 0;
  // These are the two entry counts, the directory's size and its offset. A field of all ones says
  // that the real value stands in the ZIP64 record.
  const bool markers = le(bytes, end + 8, 2) == 0xFFFF || le(bytes, end + 10, 2) == 0xFFFF ||
                       le(bytes, end + 12, 4) == 0xFFFFFFFF || le(bytes, end + 16, 4) == 0xFFFFFFFF;
  // The two bytes at offset 20 give the length of the archive comment, so a comment belongs to the
  // record and only what follows it counts as "after".
  const bool after = end + 22 + le(bytes, end + 20, 2) < bytes.size();
  std::string layout = !locator ? "classic" : markers ? "ZIP64 markers" : "ZIP64 real values";
  if (after) layout += ", bytes after";
  return layout;
}

bool haveTool(const std::string& tool) {
  // The name goes into the shell line unquoted, so it has to be a plain command name.
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string randomBytes(std::size_t n) {
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 rng(20);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::string lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + " of the text\n";
  return s;
}

TEST(ZipTools, ArchivesOfTheCommonToolsReadEntryByEntry) {
  const std::map<std::string, std::string> files = {
      {"text.txt", lines(3000)}, {"sub/random.bin", randomBytes(5000)}, {"empty", ""}};
  const std::string list = "text.txt sub/random.bin empty";
  // Mode "a" creates the archive or appends it to a file that is already there; the case with a
  // program in front depends on that. The script uses double quotes only, because the shell gets
  // it in single quotes.
  const std::string python =
      "python3 -c 'import zipfile\n"
      "z = zipfile.ZipFile(\"../out.zip\", \"a\", zipfile.ZIP_DEFLATED)\n"
      "z.write(\"text.txt\")\n"
      "z.write(\"sub/random.bin\", compress_type=zipfile.ZIP_STORED)\n"
      "with z.open(\"empty\", \"w\", force_zip64=True): pass\n"
      "z.close()'";
  struct Case {
    const char* what;
    const char* tool;
    std::string command;  // run in the folder of the files; writes ../out.zip
    const char* layout;   // as layoutOf() sees it
    std::map<std::string, std::string> entries;
  };
  // An archive made from standard input holds the text alone: zip names that entry "-", while 7zz
  // takes the name given after -si.
  const std::vector<Case> cases = {
      {"Info-ZIP, ZIP64 fields forced", "zip", "zip -q -fz ../out.zip " + list, "ZIP64 markers",
       files},
      {"Info-ZIP to standard output", "zip", "zip -q - " + list + " >../out.zip", "classic", files},
      {"Info-ZIP from standard input",
       "zip",
       "zip -q <text.txt >../out.zip",
       "ZIP64 real values",
       {{"-", files.at("text.txt")}}},
      {"bsdtar in its ZIP64 mode", "bsdtar",
       "bsdtar --format zip --options zip:zip64 -cf ../out.zip " + list, "ZIP64 real values",
       files},
      {"bsdtar to standard output, padded to its block", "bsdtar",
       "bsdtar --format zip -cf - " + list + " >../out.zip", "classic, bytes after", files},
      {"7-Zip", "7zz", "7zz a -bd -tzip ../out.zip " + list + " >/dev/null", "classic", files},
      {"7-Zip from standard input",
       "7zz",
       "7zz a -bd -tzip -sitext.txt ../out.zip <text.txt >/dev/null",
       "classic",
       {{"text.txt", files.at("text.txt")}}},
      {"Python zipfile, ZIP64 fields forced", "python3", python, "classic", files},
      {"Python zipfile after a program, offsets moved", "python3",
       "printf 'MZ a program in front' >../out.zip && " + python, "classic", files},
  };
  bool anyRan = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!haveTool(c.tool)) {
      std::cerr << "skipped \"" << c.what << "\": " << c.tool
                << " is missing (scripts/install-deps.sh installs it)\n";
      continue;
    }
    anyRan = true;
    // Each case has a folder of its own, so no tool finds, and adds to, the out.zip of an earlier
    // case.
    test::TempFolder folder;
    const fs::path in = folder.path() / "in";
    for (const auto& [name, data] : files) {
      fs::create_directories((in / name).parent_path());
      // The unnamed stream closes at the end of this statement, so the content is written out
      // before the tool runs.
      std::ofstream(in / name, std::ios::binary) << data;
    }
    const std::string command = "cd '" + in.string() + "' && " + c.command;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string bytes = test::fileText(folder.path() / "out.zip");
    EXPECT_EQ(layoutOf(bytes), c.layout);

    test::MemorySource src(bytes);
    zip::Archive archive;
    const Error opened = archive.open(src);
    ASSERT_FALSE(opened) << opened.text();
    zip::EntryReader reader(src);
    std::map<std::string, std::string> read;
    for (const zip::Entry& e : archive.entries()) {
      if (e.isFolder) continue;
      std::string data;
      ASSERT_FALSE(reader.open(e)) << e.name;
      std::vector<std::uint8_t> buf(4096);
      // Starting at 1 lets the loop begin; a read that delivers 0 bytes ends the entry. The text
      // has 64890 bytes, so it takes at least 16 reads of 4096.
      for (std::size_t got = 1; got > 0;) {
        ASSERT_FALSE(reader.read(buf.data(), buf.size(), got)) << e.name;
        data.append(reinterpret_cast<const char*>(buf.data()), got);
      }
      read[e.name] = data;
    }
    std::vector<std::string> names, expected;
    for (const auto& [name, data] : read) names.push_back(name);
    for (const auto& [name, data] : c.entries) expected.push_back(name);
    // Both maps are sorted by name, so the order within the archive does not matter. Stopping here
    // on a difference also keeps read[name] below from inserting an empty entry for a missing
    // name.
    ASSERT_EQ(names, expected);
    for (const auto& [name, data] : c.entries) EXPECT_TRUE(read[name] == data) << name;
  }
  if (!anyRan) GTEST_SKIP() << "none of the archiving tools is installed";
}

}  // namespace
}  // namespace zq
