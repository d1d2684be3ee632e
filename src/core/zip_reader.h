#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/inflate.h"

namespace zq::zip {

// Random-access bytes of an archive: a file, or memory in tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `n` bytes at `offset`; `got` < n only at the end of the data.
  virtual Error readAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t& got) = 0;
  virtual std::uint64_t size() const = 0;
};

// Hosts of the version-made-by field whose attributes the reader interprets.
enum Host : std::uint8_t { kMsDos = 0, kUnix = 3, kNtfs = 11, kVfat = 14, kOsX = 19 };

struct Entry {
  std::string name;  // raw bytes as stored
  std::uint16_t versionMadeBy = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t localHeaderOffset = 0;
  std::uint32_t externalAttributes = 0;

  bool isFolder = false;  // the name ends in "/", or the host's attributes say so
  unsigned mode = 0;      // permission bits for the new file

  bool encrypted() const { return (flags & 0x0001) != 0; }
};

// Folder flag and permission bits from the host byte of version-made-by and
// the external attributes.
bool entryIsFolder(std::string_view name, std::uint16_t versionMadeBy, std::uint32_t attributes);
unsigned entryMode(std::uint16_t versionMadeBy, std::uint32_t attributes);

// The archive's central directory, read once. Every offset and size is checked
// against the source, so a damaged or hostile archive is a failure, never a
// read outside the data.
class Archive {
 public:
  Error open(ByteSource& source);
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// Streams the data of one entry at a time, decompressed, checking its size and
// CRC-32 as it goes. Its buffers are allocated once and reused for every entry.
class EntryReader {
 public:
  explicit EntryReader(ByteSource& source);

  // Checks the local header and the method; stored (0) and deflated (8) only,
  // never an encrypted entry.
  Error open(const Entry& entry);

  // Fills `out` with the next data; `got` == 0 means the entry's data is
  // complete and its size and CRC-32 matched. A mismatch is a failure.
  Error read(std::uint8_t* out, std::size_t capacity, std::size_t& got);

 private:
  Error readMore(std::uint8_t* out, std::size_t capacity, std::size_t& got);
  Error fillInput();
  Error finish();

  ByteSource& source_;
  Inflater inflater_;
  std::vector<std::uint8_t> input_;
  std::size_t inPos_ = 0;
  std::size_t inEnd_ = 0;
  const Entry* entry_ = nullptr;
  std::uint64_t dataOffset_ = 0;
  std::uint64_t compressedLeft_ = 0;  // not yet read from the source
  std::uint64_t produced_ = 0;
  std::uint32_t crc_ = 0;
  bool done_ = false;
};

}  // namespace zq::zip
