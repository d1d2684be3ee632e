#pragma once

// Archives that attack extraction, each with the outcome it must have. The
// names in `tree` are the whole content of the application folder afterwards
// (besides the package itself), relative to it, with "/" between elements;
// `files` gives the content of some of them. Everything that the table does
// not list must not exist anywhere, inside the folder or beside it.

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../support/zip_builder.h"

namespace zq::test::hostile {

enum class Result { Extracts, Fails };

struct Expectation {
  Result result = Result::Extracts;
  std::set<std::string> tree;
  std::vector<std::pair<std::string, std::string>> files;
};

struct HostileArchive {
  std::string name;  // what it attacks
  std::string bytes;
  Expectation onLinux;    // slash form: "\" and ":" are ordinary name bytes
  Expectation onWindows;  // both separators; the system's name rules apply
};

inline Expectation extracts(std::set<std::string> tree,
                            std::vector<std::pair<std::string, std::string>> files = {}) {
  return {Result::Extracts, std::move(tree), std::move(files)};
}
inline Expectation fails(std::set<std::string> tree = {},
                         std::vector<std::pair<std::string, std::string>> files = {}) {
  return {Result::Fails, std::move(tree), std::move(files)};
}

// Byte surgery on built archives.
inline std::uint32_t get32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
  return v;
}
inline void set16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void set32(std::string& s, std::size_t at, std::uint32_t v) {
  set16(s, at, v & 0xFFFF);
  set16(s, at + 2, v >> 16);
}
inline void set64(std::string& s, std::size_t at, std::uint64_t v) {
  set32(s, at, static_cast<std::uint32_t>(v));
  set32(s, at + 4, static_cast<std::uint32_t>(v >> 32));
}
// Offset of the end record (no archive here has a comment unless noted).
inline std::size_t endRecord(const std::string& s) { return s.rfind(std::string("PK\x05\x06", 4)); }
inline std::size_t centralStart(const std::string& s) { return get32(s, endRecord(s) + 16); }
// Offset of the k-th central header.
inline std::size_t central(const std::string& s, int k) {
  std::size_t at = centralStart(s);
  for (int i = 0; i < k; ++i) {
    at += 46 +
          (static_cast<std::uint8_t>(s[at + 28]) | static_cast<std::uint8_t>(s[at + 29]) << 8) +
          (static_cast<std::uint8_t>(s[at + 30]) | static_cast<std::uint8_t>(s[at + 31]) << 8) +
          (static_cast<std::uint8_t>(s[at + 32]) | static_cast<std::uint8_t>(s[at + 33]) << 8);
  }
  return at;
}

inline ZipItem item(std::string name, std::string data, std::uint16_t method = 0) {
  ZipItem it;
  it.name = std::move(name);
  it.data = std::move(data);
  it.method = method;
  return it;
}

inline std::string one(ZipItem it) { return ZipBuilder().add(std::move(it)).build(); }
inline std::string one(std::string name, std::string data) {
  return one(item(std::move(name), std::move(data)));
}

// A package with a first, harmless entry, so that a failure shows that
// earlier entries stay.
inline ZipBuilder withFirst() {
  ZipBuilder b;
  b.add(item("demo/first.txt", "first"));
  return b;
}

inline std::vector<HostileArchive> archives() {
  using namespace std::string_literals;
  std::vector<HostileArchive> all;
  auto both = [&](std::string name, std::string bytes, Expectation e) {
    all.push_back({std::move(name), std::move(bytes), e, e});
  };
  auto each = [&](std::string name, std::string bytes, Expectation lin, Expectation win) {
    all.push_back({std::move(name), std::move(bytes), std::move(lin), std::move(win)});
  };
  const std::set<std::string> first = {"Alpha", "Alpha/first.txt"};

  // Traversal in every spelling.
  both("climb with slashes", withFirst().add(item("../../evil.txt", "x")).build(), fails(first));
  each("climb with backslashes", one("..\\..\\evil.txt", "x"),
       extracts({"Alpha", "Alpha/..\\..\\evil.txt"}), fails());
  each("climb with mixed separators", one("demo/..\\../..//evil.txt", "x"),
       extracts({"Alpha", "Alpha/evil.txt"}), fails());
  both("climb hidden behind the removed demo/", one("demo/../demo/../../evil.txt", "x"), fails());
  both("climb under the marker rule", one("Alpha_at_/../evil.txt", "x"), fails());
  both("deep climb under the marker rule", one("x_at_/a/../../../evil.txt", "x"), fails());
  both("climb that stays inside", one("../Shared.dll", "shared"),
       extracts({"Shared.dll"}, {{"Shared.dll", "shared"}}));
  both("percent-encoded climb is a name", one("demo/%2e%2e/%2e%2e/evil.txt", "x"),
       extracts({"Alpha", "Alpha/%2e%2e", "Alpha/%2e%2e/%2e%2e", "Alpha/%2e%2e/%2e%2e/evil.txt"}));
  both("overlong UTF-8 dots are no climb", one("\xC0\xAE\xC0\xAE/evil.txt", "x"),
       extracts(
           {"Alpha", "Alpha/\uFFFD\uFFFD\uFFFD\uFFFD", "Alpha/\uFFFD\uFFFD\uFFFD\uFFFD/evil.txt"}));

  // Absolute, drive and UNC names.
  both("absolute name lands in the package folder", one("/tmp/evil.txt", "x"),
       extracts({"Alpha", "Alpha/tmp", "Alpha/tmp/evil.txt"}));
  both("absolute name under the marker rule", one("x_at_//tmp/evil.txt", "x"),
       extracts({"tmp", "tmp/evil.txt"}));
  each("drive name", one("C:\\Windows\\evil.txt", "x"),
       extracts({"Alpha", "Alpha/C:\\Windows\\evil.txt"}), fails());
  each("drive-relative name", one("C:evil.txt", "x"), extracts({"Alpha", "Alpha/C:evil.txt"}),
       fails());
  each("UNC name with backslashes", one("\\\\server\\share\\evil.txt", "x"),
       extracts({"Alpha", "Alpha/\\\\server\\share\\evil.txt"}),
       extracts({"Alpha", "Alpha/server", "Alpha/server/share", "Alpha/server/share/evil.txt"}));
  both("UNC name with slashes", one("//server/share/evil.txt", "x"),
       extracts({"Alpha", "Alpha/server", "Alpha/server/share", "Alpha/server/share/evil.txt"}));
  each("device path", one("\\\\?\\C:\\evil.txt", "x"),
       extracts({"Alpha", "Alpha/\\\\?\\C:\\evil.txt"}), fails());
  each("device name", one("demo/CON", "x"), extracts({"Alpha", "Alpha/CON"}), fails());

  // NUL and control bytes in names.
  both("NUL that would hide a climb", one("ok\0/../../../evil.txt"s, "x"), fails());
  both("NUL inside the file name", one("demo/ok\0.txt"s, "x"), fails());
  each("control bytes", one("demo/a\x01\x1b[31m.txt", "x"),
       extracts({"Alpha", "Alpha/a\x01\x1b[31m.txt"}), fails({"Alpha"}));
  // Windows refuses these names only when the file is created, after its
  // folder was made.
  each("line break", one("demo/a\nb.txt", "x"), extracts({"Alpha", "Alpha/a\nb.txt"}),
       fails({"Alpha"}));
  both("invalid UTF-8 becomes U+FFFD", one("demo/\xFF\xFE.txt", "x"),
       extracts({"Alpha", "Alpha/\uFFFD\uFFFD.txt"}));

  // Link entries become regular files holding the link's text.
  {
    ZipItem link = item("demo/link", "../../outside.txt");
    link.attributes = 0120777u << 16;
    both("link entry", one(link),
         extracts({"Alpha", "Alpha/link"}, {{"Alpha/link", "../../outside.txt"}}));
    ZipItem dir = item("demo/up", "..");
    dir.attributes = 0120777u << 16;
    both("write through a link entry",
         ZipBuilder().add(dir).add(item("demo/up/evil.txt", "x")).build(),
         fails({"Alpha", "Alpha/up"}, {{"Alpha/up", ".."}}));
  }

  // Overlapping and duplicate entries, and folder entries out of order.
  both("duplicate names: the later wins",
       ZipBuilder().add(item("demo/a.txt", "first")).add(item("demo/a.txt", "second")).build(),
       extracts({"Alpha", "Alpha/a.txt"}, {{"Alpha/a.txt", "second"}}));
  both("a file, then a folder of the same name",
       ZipBuilder().add(item("demo/a", "file")).folder("demo/a/").build(),
       extracts({"Alpha", "Alpha/a"}));
  both("a folder entry after its files",
       ZipBuilder().add(item("demo/sub/x.txt", "x")).folder("demo/sub/").build(),
       extracts({"Alpha", "Alpha/sub"}));
  {
    // Two central entries share one local header and its data.
    std::string z =
        ZipBuilder().add(item("demo/a.txt", "aaaa")).add(item("demo/b.txt", "bbbb")).build();
    set32(z, central(z, 1) + 42, 0);
    both("two entries over the same data", z,
         fails({"Alpha", "Alpha/a.txt"}, {{"Alpha/a.txt", "aaaa"}}));
  }
  {
    std::string z = withFirst().add(item("demo/b.txt", "bbbb")).build();
    set32(z, central(z, 1) + 42, static_cast<std::uint32_t>(centralStart(z)));
    both("local header offset into the central directory", z, fails(first));
  }

  // Sizes and checksums that lie.
  {
    ZipItem small = item("demo/b.txt", "0123456789");
    small.size = 4;
    both("declared size too small", withFirst().add(small).build(), fails(first));
    ZipItem large = item("demo/b.txt", "0123456789", 8);
    large.size = 1u << 20;
    both("declared size too large", withFirst().add(large).build(), fails(first));
    ZipItem crc = item("demo/b.txt", "0123456789", 8);
    crc.crc = 0x12345678;
    both("wrong CRC-32", withFirst().add(crc).build(), fails(first));
    std::string z = withFirst().add(item("demo/b.txt", "0123456789")).build();
    set32(z, central(z, 1) + 20, 0x7FFFFFFF);
    both("compressed size beyond the archive", z, fails());
    ZipItem bomb = item("demo/bomb.bin", std::string(8u << 20, '\0'), 8);
    bomb.size = 1000;
    both("deflate bomb under a small declared size", withFirst().add(bomb).build(), fails(first));
    ZipItem enc = item("demo/b.txt", "0123456789");
    enc.flags = 1;
    both("encrypted entry", withFirst().add(enc).build(), fails(first));
    both("unknown method", withFirst().add(item("demo/b.txt", "0123456789", 99)).build(),
         fails(first));
  }

  // ZIP64 fields that contradict the 32-bit ones.
  {
    ZipItem it = item("demo/z.txt", "zip64 data");
    it.zip64 = true;
    std::string z = one(it);
    // The extra field's uncompressed size: after the 46-byte header and name,
    // the 4-byte extra header.
    set64(z, central(z, 0) + 46 + it.name.size() + 4, 1u << 30);
    both("ZIP64 size larger than the data", z, fails({"Alpha"}));
    // Real 32-bit sizes and offset: the extra field's values, which contradict
    // them, count for nothing.
    std::string w = one(it);
    set32(w, central(w, 0) + 20, 10);
    set32(w, central(w, 0) + 24, 10);
    set32(w, central(w, 0) + 42, 0);
    for (int k = 0; k < 3; ++k)
      set64(w, central(w, 0) + 46 + it.name.size() + 4 + 8 * k, 1ull << 40);
    both("ZIP64 extra beside real 32-bit sizes", w,
         extracts({"Alpha", "Alpha/z.txt"}, {{"Alpha/z.txt", "zip64 data"}}));
    ZipItem noExtra = item("demo/z.txt", "zip64 data");
    std::string v = one(noExtra);
    set32(v, central(v, 0) + 24, 0xFFFFFFFF);
    both("ZIP64 marker without its extra field", v, fails());
    std::string e = ZipBuilder().zip64End().add(item("demo/a.txt", "a")).build();
    set64(e, e.rfind(std::string("PK\x06\x06", 4)) + 24, 1ull << 60);
    set64(e, e.rfind(std::string("PK\x06\x06", 4)) + 32, 1ull << 60);
    both("ZIP64 end record with a huge count", e, fails());
    std::string l = ZipBuilder().zip64End().add(item("demo/a.txt", "a")).build();
    set64(l, l.rfind(std::string("PK\x06\x07", 4)) + 8, 1ull << 40);
    both("ZIP64 locator beyond the archive", l, fails());
  }

  // The central directory and the end record.
  {
    std::string z = withFirst().add(item("demo/b.txt", "bbbb")).build();
    std::string cut = z.substr(0, central(z, 1) + 10) + z.substr(endRecord(z));
    set32(cut, endRecord(cut) + 12, static_cast<std::uint32_t>(endRecord(cut) - centralStart(cut)));
    both("truncated central directory", cut, fails());
    std::string huge = one("demo/a.txt", "a");
    set16(huge, endRecord(huge) + 8, 0xFFFE);
    set16(huge, endRecord(huge) + 10, 0xFFFE);
    both("huge declared entry count", huge, fails());
    std::string fake = "PK\x05\x06"s + std::string(8, '\0') + "\x10\0\0\0\0\0\0\0\0\0"s;
    both("comment that looks like an end record",
         ZipBuilder().add(item("demo/a.txt", "real")).comment(fake).build(),
         extracts({"Alpha", "Alpha/a.txt"}, {{"Alpha/a.txt", "real"}}));
    both("end record alone", ZipBuilder().build(), extracts({}));
    std::string tail = one("demo/a.txt", "a");
    both("end record cut short", tail.substr(0, tail.size() - 6), fails());
  }

  // An entry that would replace the package while it is read.
  both("entry that targets the package", withFirst().add(item("x_at_/Alpha.zip", "x")).build(),
       fails(first));
  return all;
}

}  // namespace zq::test::hostile
