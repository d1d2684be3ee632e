#include "core/zip_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../support/zip_builder.h"

namespace zq::zip {
namespace {

using test::MemorySource;
using test::ZipBuilder;
using test::ZipItem;

std::string sample(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    s += "entry text " + std::to_string(rng() % 50) + ' ';
    s += static_cast<char>(rng());
  }
  s.resize(n);
  return s;
}

// Reads every byte of `entry` in pieces of `piece` bytes.
Error readEntry(EntryReader& reader, const Entry& entry, std::string& out,
                std::size_t piece = 777) {
  out.clear();
  if (Error e = reader.open(entry)) return e;
  std::vector<std::uint8_t> buf(piece);
  for (;;) {
    std::size_t got = 0;
    if (Error e = reader.read(buf.data(), buf.size(), got)) return e;
    if (got == 0) return {};
    out.append(reinterpret_cast<const char*>(buf.data()), got);
  }
}

Error openAndReadAll(const std::string& bytes) {
  MemorySource src(bytes);
  Archive archive;
  if (Error e = archive.open(src)) return e;
  EntryReader reader(src);
  for (const Entry& entry : archive.entries()) {
    std::string data;
    if (Error e = readEntry(reader, entry, data)) return e;
  }
  return {};
}

TEST(ZipReader, ListsEntriesInDirectoryOrderAndReadsTheirData) {
  struct Variant {
    const char* what;
    bool zip64Entries, zip64End, descriptor;
  };
  const std::vector<Variant> variants = {
      {"plain", false, false, false},
      {"data descriptors", false, false, true},
      {"ZIP64 entry fields", true, false, false},
      {"ZIP64 end records", false, true, false},
      {"ZIP64 everywhere with descriptors", true, true, true},
  };
  const std::vector<std::pair<std::string, std::string>> files = {
      {"b/second.txt", sample(100000, 1)},
      {"a/first.bin", sample(5000, 2)},
      {"name\\with\\backslashes", "x"},
      {std::string("raw\xff\xfe name"), ""},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.what);
    ZipBuilder b;
    b.zip64End(v.zip64End);
    for (std::size_t i = 0; i < files.size(); ++i) {
      ZipItem it;
      it.name = files[i].first;
      it.data = files[i].second;
      it.method = i % 2 ? 0 : 8;
      it.zip64 = v.zip64Entries;
      it.descriptor = v.descriptor;
      b.add(it);
    }
    b.folder("c/");
    MemorySource src(b.build());
    Archive archive;
    ASSERT_FALSE(archive.open(src));
    ASSERT_EQ(archive.entries().size(), files.size() + 1);
    EntryReader reader(src);
    for (std::size_t i = 0; i < files.size(); ++i) {
      const Entry& e = archive.entries()[i];
      EXPECT_EQ(e.name, files[i].first);
      EXPECT_FALSE(e.isFolder);
      EXPECT_EQ(e.mode, 0644u);
      std::string data;
      ASSERT_FALSE(readEntry(reader, e, data)) << e.name;
      EXPECT_TRUE(data == files[i].second) << e.name;
    }
    EXPECT_TRUE(archive.entries().back().isFolder);
  }
}

TEST(ZipReader, FolderFlagAndModeFollowTheHostOfVersionMadeBy) {
  struct Case {
    std::string name;
    std::uint16_t madeBy;
    std::uint32_t attributes;
    bool folder;
    unsigned mode;
  };
  const std::vector<Case> cases = {
      {"dir/", 0x0314, 0100644u << 16, true, 0644},           // the trailing slash alone
      {"dir", 0x0014, 0x10, true, 0666},                      // MS-DOS folder bit
      {"ro.txt", 0x0014, 0x01, false, 0444},                  // MS-DOS read-only
      {"f", 0x0B14, 0x20, false, 0666},                       // NTFS
      {"dir", 0x0E14, 0x10, true, 0666},                      // VFAT folder bit
      {"dir", 0x0314, 040750u << 16, true, 0750},             // Unix S_IFDIR
      {"dir", 0x0314, (0100600u << 16) | 0x10, false, 0600},  // Unix ignores the DOS bit
      {"link", 0x0314, 0120777u << 16, false, 0777},          // a link is just not a folder
      {"dir", 0x1314, 040700u << 16, true, 0700},             // OS X
      {"x", 0x0614, 0x10 | (040755u << 16), false, 0},        // any other host: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " host " + std::to_string(c.madeBy >> 8));
    EXPECT_EQ(entryIsFolder(c.name, c.madeBy, c.attributes), c.folder);
    EXPECT_EQ(entryMode(c.madeBy, c.attributes), c.mode);
  }
}

TEST(ZipReader, BadEntryDataFailsWhenOpenedOrRead) {
  const std::string data = sample(20000, 3);
  struct Case {
    const char* what;
    ZipItem item;
    bool failsAtOpen;
  };
  auto item = [&](std::uint16_t method) {
    ZipItem it;
    it.name = "f";
    it.data = data;
    it.method = method;
    return it;
  };
  std::vector<Case> cases;
  for (std::uint16_t method : {0, 8}) {
    ZipItem crc = item(method);
    crc.crc = test::zlibCrc(data) ^ 1;
    cases.push_back({"CRC-32 mismatch", crc, false});
    ZipItem larger = item(method);
    larger.size = data.size() + 1;
    cases.push_back({"recorded size too large", larger, method == 0});
    ZipItem smaller = item(method);
    smaller.size = data.size() - 1;
    cases.push_back({"recorded size too small", smaller, method == 0});
    ZipItem encrypted = item(method);
    encrypted.flags = 1;
    cases.push_back({"encrypted", encrypted, true});
  }
  ZipItem bzip = item(12);
  cases.push_back({"unsupported method", bzip, true});
  ZipItem damaged = item(8);
  damaged.payload = test::deflateRaw(data);
  (*damaged.payload)[damaged.payload->size() / 2] ^= 0x55;
  damaged.payload->resize(damaged.payload->size() - 100);
  cases.push_back({"damaged deflate data", damaged, false});

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " method " + std::to_string(c.item.method));
    MemorySource src(ZipBuilder().add(c.item).build());
    Archive archive;
    ASSERT_FALSE(archive.open(src));
    EntryReader reader(src);
    const Entry& e = archive.entries()[0];
    if (c.failsAtOpen) {
      EXPECT_TRUE(reader.open(e));
      continue;
    }
    ASSERT_FALSE(reader.open(e));
    std::string out;
    EXPECT_TRUE(readEntry(reader, e, out));
    // Once failed, the entry never reports a clean end.
    std::uint8_t buf[16];
    std::size_t got = 0;
    EXPECT_TRUE(reader.read(buf, sizeof buf, got));
  }
}

TEST(ZipReader, EmptyArchiveAndCommentWithAFakeEndRecord) {
  MemorySource empty(ZipBuilder().build());
  Archive archive;
  ASSERT_FALSE(archive.open(empty));
  EXPECT_TRUE(archive.entries().empty());

  // The comment holds a complete end record of an empty archive, placed so its
  // own comment would reach the end of the data.
  std::string fake;
  ZipBuilder::put32(fake, 0x06054b50);
  ZipBuilder::put32(fake, 0);
  ZipBuilder::put32(fake, 0);
  ZipBuilder::put32(fake, 0);
  ZipBuilder::put32(fake, 0);
  ZipBuilder::put16(fake, 0);
  MemorySource tricky(ZipBuilder().file("real.txt", "real").comment(fake).build());
  ASSERT_FALSE(archive.open(tricky));
  ASSERT_EQ(archive.entries().size(), 1u);
  EXPECT_EQ(archive.entries()[0].name, "real.txt");
}

// Patches the 16-bit little-endian value at `offset` from the end.
std::string patch16FromEnd(std::string bytes, std::size_t back, std::uint16_t value) {
  bytes[bytes.size() - back] = static_cast<char>(value & 0xFF);
  bytes[bytes.size() - back + 1] = static_cast<char>(value >> 8);
  return bytes;
}

TEST(ZipReader, HostileDirectoriesAreRefused) {
  const std::string good = ZipBuilder().file("a.txt", "alpha").file("b.txt", "beta").build();
  ZipItem shortExtra;
  shortExtra.name = "x";
  shortExtra.data = "x";
  shortExtra.zip64 = true;
  std::string shortZip64 = ZipBuilder().add(shortExtra).build();
  // Shrink the ZIP64 extra field's declared length from 24 to 8 (offset and
  // compressed size missing); it is the last thing before the end record.
  const std::size_t extraLenAt = shortZip64.size() - 22 - 24 - 2;
  shortZip64[extraLenAt] = 8;

  std::string badLocal = good;
  badLocal[26] = 9;  // local name length of the first entry

  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;  // part of the failure's text
  };
  const std::vector<Case> cases = {
      {"not a zip", "hello, this is plain text and certainly not an archive", "not a zip"},
      {"nothing", "", "not a zip"},
      {"entry count far beyond the directory",
       patch16FromEnd(patch16FromEnd(good, 12, 0xFFF0), 14, 0xFFF0), "count"},
      {"directory offset beyond the data", patch16FromEnd(good, 6, 0x7FFF), "out of place"},
      {"disk number set", patch16FromEnd(good, 18, 1), "multi-part"},
      {"ZIP64 extra field too short", shortZip64, "ZIP64 extra"},
      {"local header name length differs", badLocal, "local header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Error e = openAndReadAll(c.bytes);
    EXPECT_TRUE(e);
    EXPECT_NE(e.text().find(c.reason), std::string::npos) << e.text();
  }
}

// An archive of a stored file, a deflated file with a data descriptor and a
// folder, the same contents in every layout below.
const std::vector<std::pair<std::string, std::string>>& layoutFiles() {
  static const std::vector<std::pair<std::string, std::string>> files = {
      {"stored.txt", sample(700, 7)}, {"dir/deflated.txt", sample(20000, 8)}};
  return files;
}

ZipBuilder layoutArchive() {
  ZipBuilder b;
  b.file(layoutFiles()[0].first, layoutFiles()[0].second, 0);
  ZipItem it;
  it.name = layoutFiles()[1].first;
  it.data = layoutFiles()[1].second;
  it.descriptor = true;
  b.add(it);
  b.folder("dir/");
  return b;
}

// An end record of an empty archive that points at nothing that checks out.
std::string strayEndRecord(std::uint16_t count) {
  std::string r;
  ZipBuilder::put32(r, 0x06054b50);
  ZipBuilder::put32(r, 0);
  ZipBuilder::put16(r, count);
  ZipBuilder::put16(r, count);
  ZipBuilder::put32(r, 0);
  ZipBuilder::put32(r, 0);
  ZipBuilder::put16(r, 0);
  return r;
}

TEST(ZipReader, EndRecordsAsCommonWritersLeaveThemAreRead) {
  const std::string plain = layoutArchive().build();
  const std::string realValues64 = layoutArchive().zip64End(true, false).build();
  const std::string markers64 = layoutArchive().zip64End().build();
  const std::string commented = layoutArchive().comment("a comment").build();
  auto padded = [](std::string bytes, std::size_t block) {
    bytes.resize((bytes.size() / block + 1) * block, '\0');
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"one byte after the end record", plain + '\0'},
      {"zeros to a 10240-byte block", padded(plain, 10240)},
      {"text after the end record", plain + "PK and more text after the archive"},
      {"bytes after a comment", commented + std::string(100, '\xAA')},
      {"an end record after the archive that does not check out", plain + strayEndRecord(1)},
      {"the longest reach: 65535 bytes after it", plain + std::string(65535, '\0')},
      {"ZIP64 records beside real counts and offsets", realValues64},
      {"the same, padded to a block", padded(realValues64, 512)},
      {"ZIP64 records with markers, padded to a block", padded(markers64, 4096)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySource src(c.bytes);
    Archive archive;
    const Error opened = archive.open(src);
    ASSERT_FALSE(opened) << opened.text();
    ASSERT_EQ(archive.entries().size(), 3u);
    EntryReader reader(src);
    for (std::size_t i = 0; i < layoutFiles().size(); ++i) {
      const Entry& e = archive.entries()[i];
      EXPECT_EQ(e.name, layoutFiles()[i].first);
      std::string data;
      ASSERT_FALSE(readEntry(reader, e, data)) << e.name;
      EXPECT_TRUE(data == layoutFiles()[i].second) << e.name;
    }
    EXPECT_EQ(archive.entries()[2].name, "dir/");
    EXPECT_TRUE(archive.entries()[2].isFolder);
  }
}

TEST(ZipReader, InconsistentEndRecordsAreStillRefused) {
  const std::string plain = layoutArchive().build();
  const std::string realValues64 = layoutArchive().zip64End(true, false).build();
  // The classic record counts 3 entries more than the ZIP64 record.
  const std::string disagreeing = patch16FromEnd(patch16FromEnd(realValues64, 12, 6), 14, 6);
  // The locator's record offset (8 bytes, 34 from the end) moved to the start.
  std::string strayLocator = realValues64;
  for (std::size_t i = 0; i < 8; ++i) strayLocator[strayLocator.size() - 34 + i] = 0;
  const std::string stub = "MZ a program in front whose offsets were never moved";
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;  // part of the failure's text
  };
  const std::vector<Case> cases = {
      {"data in front, offsets not moved", stub + plain, "out of place"},
      {"data in front of ZIP64 records beside real values", stub + realValues64,
       "ZIP64 end record missing"},
      {"data in front and bytes after", stub + plain + std::string(512, '\0'), "out of place"},
      {"65536 bytes after the end record", plain + std::string(65536, '\0'), "not a zip"},
      {"a comment longer than what follows", patch16FromEnd(plain, 2, 40), "not a zip"},
      {"ZIP64 record disagreeing with the end record", disagreeing, "disagree"},
      {"locator pointing away from the ZIP64 record", strayLocator, "ZIP64 end record missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Error e = openAndReadAll(c.bytes);
    EXPECT_TRUE(e);
    EXPECT_NE(e.text().find(c.reason), std::string::npos) << e.text();
  }
}

TEST(ZipReader, EveryCutAndEveryFlippedByteFailsCleanlyOrReadsVerifiedData) {
  ZipItem z64;
  z64.name = "big/z64.bin";
  z64.data = sample(3000, 5);
  z64.zip64 = true;
  z64.descriptor = true;
  const std::string bytes =
      ZipBuilder().file("s.txt", sample(300, 4), 0).add(z64).folder("d/").zip64End().build();
  ASSERT_FALSE(openAndReadAll(bytes));
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    EXPECT_TRUE(openAndReadAll(bytes.substr(0, cut))) << "cut at " << cut;
  }
  // A flipped byte may land in an unchecked field; what matters is that the
  // reader neither crashes nor reads outside the data (checked by the
  // sanitizer build), and that entry data it accepts is always verified.
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
    MemorySource src(damaged);
    Archive archive;
    if (Error e = archive.open(src)) continue;
    EntryReader reader(src);
    for (const Entry& e : archive.entries()) {
      std::string out;
      if (Error failed = readEntry(reader, e, out)) continue;
      EXPECT_EQ(out.size(), e.size);
      EXPECT_EQ(test::zlibCrc(out), e.crc32);
    }
  }
}

}  // namespace
}  // namespace zq::zip
