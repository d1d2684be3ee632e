/*
 * Entries are collected through chained calls and serialised in one pass. For each entry build()
 * appends a local header, the body and an optional descriptor to one string, while a second string
 * gathers the central directory; the two are then joined and closed with the end records. Since
 * build() is const and starts from empty strings, a builder can be built again or extended between
 * builds. The finished bytes can be wrapped in an in-memory source, which serves them through the
 * reader's ByteSource interface.
 */
#pragma once

// Writes zip archives for tests: stored, deflated and raw entries, ZIP64
// records on small data, data descriptors, and recorded values that lie. Uses
// zlib directly, so the reader under test is checked against an independent
// encoder and CRC-32.

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/zip_reader.h"

namespace zq::test {

// The high byte is the zip host system (3 Unix, 0 DOS), the low byte the format version, 20
// meaning 2.0.
inline constexpr std::uint16_t kMadeByUnix = (3 << 8) | 20;
inline constexpr std::uint16_t kMadeByDos = (0 << 8) | 20;
// A Unix mode sits in the upper 16 bits: 0100644 is 0x81A4, giving 0x81A40000. The unsigned suffix
// keeps that shift from overflowing an int. The 0x10 in the folder value is the DOS directory bit.
inline constexpr std::uint32_t kUnixFile = 0100644u << 16;
inline constexpr std::uint32_t kUnixFolder = (040755u << 16) | 0x10;

// The optional fields change only what they name: with `payload` set, the CRC-32 and size still
// come from `data` unless they are overridden too, while the compressed size is always the length
// of the bytes written.
struct ZipItem {
  std::string name;
  std::string data;          // the entry's content
  std::uint16_t method = 8;  // 0 stores, 8 deflates; any other stores `data` under that number
  std::uint16_t madeBy = kMadeByUnix;
  std::uint32_t attributes = kUnixFile;
  std::uint16_t flags = 0;
  bool zip64 = false;                  // sizes and offset through ZIP64 extra fields
  bool descriptor = false;             // sizes and CRC-32 in a data descriptor after the data
  std::optional<std::uint32_t> crc;    // recorded CRC-32 instead of the real one
  std::optional<std::uint64_t> size;   // recorded size instead of the real one
  std::optional<std::string> payload;  // the stored bytes instead of the encoded data
};

// Negative window bits give a bare deflate stream without zlib header or checksum, which is what a
// zip entry holds. The output buffer covers zlib's upper bound, so a single Z_FINISH call can end
// the stream; any other result throws, after the zlib state is freed.
inline std::string deflateRaw(const std::string& data, int level = 6) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

inline std::uint32_t zlibCrc(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

class ZipBuilder {
 public:
  ZipBuilder& add(ZipItem item) {
    items_.push_back(std::move(item));
    return *this;
  }
  ZipBuilder& file(std::string name, std::string data, std::uint16_t method = 8) {
    ZipItem it;
    it.name = std::move(name);
    it.data = std::move(data);
    it.method = method;
    return add(std::move(it));
  }
  // The name is written as given, so the caller supplies the trailing slash that marks a folder in
  // a zip. Method 0 keeps the body empty; deflating no data would still produce bytes.
  ZipBuilder& folder(std::string name) {
    ZipItem it;
    it.name = std::move(name);
    it.method = 0;
    it.attributes = kUnixFolder;
    return add(std::move(it));
  }
  // ZIP64 end records even though the counts and offsets would fit. With
  // `markers` false the classic end record keeps the real counts and offsets
  // instead of its 0xFFFF/0xFFFFFFFF markers, as streaming writers leave it.
  ZipBuilder& zip64End(bool on = true, bool markers = true) {
    zip64End_ = on;
    zip64Markers_ = markers;
    return *this;
  }
  ZipBuilder& comment(std::string text) {
    comment_ = std::move(text);
    return *this;
  }

  std::string build() const {
    std::string out, central;
    for (const ZipItem& it : items_) {
      // Taken before the header is appended: the central directory must point at the local header,
      // not at the data.
      const std::uint64_t offset = out.size();
      const std::string body = it.payload       ? *it.payload
                               : it.method == 8 ? deflateRaw(it.data)
                                                : it.data;
      const std::uint32_t crc = it.crc ? *it.crc : zlibCrc(it.data);
      const std::uint64_t size = it.size ? *it.size : it.data.size();
      const std::uint64_t csize = body.size();
      // Flag bit 3 (value 8) announces that the CRC-32 and sizes follow the data.
      const std::uint16_t flags = static_cast<std::uint16_t>(it.flags | (it.descriptor ? 8 : 0));
      const std::uint16_t needed = it.zip64 ? 45 : 20;

      // Two 8-byte values make the 16: uncompressed size first, the reverse of the order in the
      // fixed header fields below.
      std::string localExtra;
      if (it.zip64) {
        put16(localExtra, 1);
        put16(localExtra, 16);
        put64(localExtra, it.descriptor ? 0 : size);
        put64(localExtra, it.descriptor ? 0 : csize);
      }
      put32(out, 0x04034b50);
      put16(out, needed);
      put16(out, flags);
      put16(out, it.method);
      put32(out, 0);  // time and date
      put32(out, it.descriptor ? 0 : crc);
      // ZIP64 takes precedence over the descriptor here: with both set, the fields hold the
      // markers and the extra field holds zeros.
      put32(out, it.zip64 ? 0xFFFFFFFF : it.descriptor ? 0 : static_cast<std::uint32_t>(csize));
      put32(out, it.zip64 ? 0xFFFFFFFF : it.descriptor ? 0 : static_cast<std::uint32_t>(size));
      put16(out, static_cast<std::uint16_t>(it.name.size()));
      put16(out, static_cast<std::uint16_t>(localExtra.size()));
      out += it.name;
      out += localExtra;
      out += body;
      if (it.descriptor) {
        put32(out, 0x08074b50);
        put32(out, crc);
        if (it.zip64) {
          put64(out, csize);
          put64(out, size);
        } else {
          put32(out, static_cast<std::uint32_t>(csize));
          put32(out, static_cast<std::uint32_t>(size));
        }
      }

      // The central copy also carries the offset, hence 24 bytes, and it has the sizes even when a
      // descriptor left them zero in the local header.
      std::string extra;
      if (it.zip64) {
        put16(extra, 1);
        put16(extra, 24);
        put64(extra, size);
        put64(extra, csize);
        put64(extra, offset);
      }
      put32(central, 0x02014b50);
      put16(central, it.madeBy);
      put16(central, needed);
      put16(central, flags);
      put16(central, it.method);
      put32(central, 0);
      put32(central, crc);
      put32(central, it.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(csize));
      put32(central, it.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(size));
      put16(central, static_cast<std::uint16_t>(it.name.size()));
      put16(central, static_cast<std::uint16_t>(extra.size()));
      put16(central, 0);  // comment
      put16(central, 0);  // disk
      put16(central, 0);  // internal attributes
      put32(central, it.attributes);
      put32(central, it.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset));
      central += it.name;
      central += extra;
    }
    const std::uint64_t cdOffset = out.size();
    out += central;
    const std::uint64_t count = items_.size();
    if (zip64End_) {
      const std::uint64_t recOffset = out.size();
      put32(out, 0x06064b50);
      // Counts what follows this field: 2+2+4+4 bytes and four 8-byte values, 44 in all.
      put64(out, 44);
      put16(out, 45);
      put16(out, 45);
      put32(out, 0);
      put32(out, 0);
      put64(out, count);
      put64(out, count);
      put64(out, central.size());
      put64(out, cdOffset);
      // The 20-byte locator must stand directly before the classic end record, because readers
      // look for it there.
      put32(out, 0x07064b50);
      put32(out, 0);
      put64(out, recOffset);
      put32(out, 1);
    }
    const bool mark = zip64End_ && zip64Markers_;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, mark ? 0xFFFF : static_cast<std::uint16_t>(count));
    put16(out, mark ? 0xFFFF : static_cast<std::uint16_t>(count));
    put32(out, mark ? 0xFFFFFFFF : static_cast<std::uint32_t>(central.size()));
    put32(out, mark ? 0xFFFFFFFF : static_cast<std::uint32_t>(cdOffset));
    put16(out, static_cast<std::uint16_t>(comment_.size()));
    out += comment_;
    return out;
  }

  // Low byte first whatever the host's byte order; put32 and put64 build on this, so 0x04034b50
  // comes out as 50 4B 03 04.
  static void put16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  }
  static void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
  }
  static void put64(std::string& s, std::uint64_t v) {
    put32(s, static_cast<std::uint32_t>(v));
    put32(s, static_cast<std::uint32_t>(v >> 32));
  }

 private:
  std::vector<ZipItem> items_;
  bool zip64End_ = false;
  bool zip64Markers_ = true;
  std::string comment_;
};

// Archive bytes held in memory, read like a file.
class MemorySource final : public zip::ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  // A read across the end is shortened and one at or past it gets 0 bytes, both without an error:
  // with 10 bytes held, asking for 4 at offset 8 yields 2.
  Error readAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t& got) override {
    got = 0;
    if (offset >= bytes_.size()) return {};
    got = static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes_.size() - offset));
    std::memcpy(buffer, bytes_.data() + offset, got);
    return {};
  }
  std::uint64_t size() const override { return bytes_.size(); }

 private:
  std::string bytes_;
};

}  // namespace zq::test
