#include "core/zip_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/crc32.h"

namespace zq::zip {

namespace {

constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kEnd64Sig = 0x06064b50;
constexpr std::uint32_t kLocator64Sig = 0x07064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kEnd64MinSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::size_t kInputBuffer = 256 * 1024;
constexpr std::size_t kMinInputBuffer = 4 * 1024;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t le64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}

Error damaged(const std::string& what) { return Error::make("zip archive: " + what); }

// Reads exactly `n` bytes at `offset`, or fails.
Error readExact(ByteSource& src, std::uint64_t offset, void* buffer, std::size_t n) {
  if (offset > src.size() || n > src.size() - offset) return damaged("truncated");
  std::size_t got = 0;
  if (Error e = src.readAt(offset, buffer, n, got)) return e;
  if (got != n) return damaged("truncated");
  return {};
}

// Where the central directory lies, from the end records.
struct Directory {
  std::uint64_t count = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Whether the ZIP64 locator's signature stands just before the end record at
// `endPos`.
Error hasLocator(ByteSource& src, std::uint64_t endPos, bool& found) {
  found = false;
  if (endPos < kLocatorSize) return {};
  std::uint8_t sig[4];
  if (Error e = readExact(src, endPos - kLocatorSize, sig, sizeof sig)) return e;
  found = le32(sig) == kLocator64Sig;
  return {};
}

// Reads the ZIP64 end record through the locator that stands just before the
// end record at `endPos`.
Error readEnd64(ByteSource& src, std::uint64_t endPos, Directory& dir, std::uint64_t& limit) {
  if (endPos < kLocatorSize) return damaged("ZIP64 locator missing");
  std::uint8_t loc[kLocatorSize];
  if (Error e = readExact(src, endPos - kLocatorSize, loc, sizeof loc)) return e;
  if (le32(loc) != kLocator64Sig) return damaged("ZIP64 locator missing");
  if (le32(loc + 4) != 0 || le32(loc + 16) > 1)
    return damaged("multi-part archives are not supported");
  const std::uint64_t recPos = le64(loc + 8);
  const std::uint64_t locPos = endPos - kLocatorSize;
  if (recPos > locPos || locPos - recPos < kEnd64MinSize)
    return damaged("ZIP64 end record out of place");
  std::uint8_t rec[kEnd64MinSize];
  if (Error e = readExact(src, recPos, rec, sizeof rec)) return e;
  if (le32(rec) != kEnd64Sig) return damaged("ZIP64 end record missing");
  const std::uint64_t recSize = le64(rec + 4);
  if (recSize < kEnd64MinSize - 12 || recSize > locPos - recPos - 12) {
    return damaged("ZIP64 end record size");
  }
  if (le32(rec + 16) != 0 || le32(rec + 20) != 0 || le64(rec + 24) != le64(rec + 32)) {
    return damaged("multi-part archives are not supported");
  }
  dir.count = le64(rec + 32);
  dir.size = le64(rec + 40);
  dir.offset = le64(rec + 48);
  limit = recPos;
  return {};
}

// The fields of the classic end record.
struct EndRecord {
  std::uint16_t disk, cdDisk, onDisk, total;
  std::uint32_t cdSize, cdOffset;

  explicit EndRecord(const std::uint8_t* rec)
      : disk(le16(rec + 4)),
        cdDisk(le16(rec + 6)),
        onDisk(le16(rec + 8)),
        total(le16(rec + 10)),
        cdSize(le32(rec + 12)),
        cdOffset(le32(rec + 16)) {}

  bool hasMarkers() const {
    return disk == 0xFFFF || cdDisk == 0xFFFF || onDisk == 0xFFFF || total == 0xFFFF ||
           cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF;
  }

  // Each field holds either its "see the ZIP64 record" marker or the ZIP64
  // record's value (its low bits, as writers that do not mark it keep them).
  bool agreesWith(const Directory& dir) const {
    auto agrees16 = [](std::uint16_t classic, std::uint64_t wide) {
      return classic == 0xFFFF || classic == static_cast<std::uint16_t>(wide);
    };
    auto agrees32 = [](std::uint32_t classic, std::uint64_t wide) {
      return classic == 0xFFFFFFFF || classic == static_cast<std::uint32_t>(wide);
    };
    return agrees16(disk, 0) && agrees16(cdDisk, 0) && agrees16(onDisk, dir.count) &&
           agrees16(total, dir.count) && agrees32(cdSize, dir.size) &&
           agrees32(cdOffset, dir.offset);
  }
};

// The directory ends exactly at `limit`, where the end records begin; a record
// that points anywhere else (such as one hidden in a comment, or one whose
// offsets were not moved when data was put in front of the archive) is not
// the end.
Error checkDirectory(ByteSource& src, const Directory& dir, std::uint64_t limit) {
  if (dir.offset > limit || dir.size != limit - dir.offset) {
    return damaged("central directory out of place");
  }
  // Every record takes at least its fixed part, so a declared count that does
  // not fit the directory's size is refused before anything is allocated.
  if (dir.count > dir.size / kCentralSize) return damaged("entry count does not fit the directory");
  if (dir.count > 0) {
    std::uint8_t sig[4];
    if (Error e = readExact(src, dir.offset, sig, sizeof sig)) return e;
    if (le32(sig) != kCentralSig) return damaged("central directory not found");
  }
  return {};
}

// The directory as the ZIP64 end record describes it.
Error readZip64Location(ByteSource& src, const EndRecord& end, std::uint64_t endPos,
                        Directory& dir) {
  std::uint64_t limit = 0;
  if (Error e = readEnd64(src, endPos, dir, limit)) return e;
  if (!end.agreesWith(dir)) return damaged("end records disagree");
  return checkDirectory(src, dir, limit);
}

// Checks one end-record candidate at `endPos` and fills `dir` from it. The
// ZIP64 records are used whenever their locator stands before the end record:
// they are required when the end record holds markers, and some writers add
// them while still writing the real values into the end record.
Error readDirectoryLocation(ByteSource& src, const std::uint8_t* rec, std::uint64_t endPos,
                            Directory& dir) {
  const EndRecord end(rec);
  bool locator = false;
  if (Error e = hasLocator(src, endPos, locator)) return e;
  Error zip64;
  if (end.hasMarkers() || locator) {
    zip64 = readZip64Location(src, end, endPos, dir);
    if (!zip64 || end.hasMarkers()) return zip64;
  }
  // The end record on its own. When it also follows something that looks like
  // a locator yet did not check out, that failure is the one reported.
  if (end.disk != 0 || end.cdDisk != 0 || end.onDisk != end.total) {
    return zip64 ? zip64 : damaged("multi-part archives are not supported");
  }
  dir = {end.total, end.cdOffset, end.cdSize};
  Error classic = checkDirectory(src, dir, endPos);
  return classic && zip64 ? zip64 : classic;
}

// Searches backwards from the end for an end record whose directory checks
// out, within the reach of the longest comment. A record whose comment reaches
// exactly to the end of the data is preferred, so an end record hidden in a
// comment is passed over; failing that, the last record whose comment lies
// within the data is taken, which accepts bytes after the archive (such as
// the padding of streaming writers).
Error findDirectory(ByteSource& src, Directory& dir) {
  const std::uint64_t total = src.size();
  if (total < kEndSize) return damaged("not a zip archive");
  const std::size_t tailSize =
      static_cast<std::size_t>(std::min<std::uint64_t>(total, kEndSize + kMaxComment));
  const std::uint64_t tailStart = total - tailSize;
  std::vector<std::uint8_t> tail(tailSize);
  if (Error e = readExact(src, tailStart, tail.data(), tailSize)) return e;
  Error last = damaged("not a zip archive");
  bool exactSeen = false;
  std::vector<std::size_t> followed;  // candidates with bytes after them, last first
  for (std::size_t pos = tailSize - kEndSize + 1; pos-- > 0;) {
    const std::uint8_t* rec = tail.data() + pos;
    if (le32(rec) != kEndSig) continue;
    const std::size_t recordEnd = pos + kEndSize + le16(rec + 20);
    if (recordEnd > tailSize) continue;
    if (recordEnd < tailSize) {
      followed.push_back(pos);
      continue;
    }
    exactSeen = true;
    Error e = readDirectoryLocation(src, rec, tailStart + pos, dir);
    if (!e) return {};
    last = e;
  }
  for (std::size_t pos : followed) {
    Error e = readDirectoryLocation(src, tail.data() + pos, tailStart + pos, dir);
    if (!e) return {};
    if (!exactSeen) last = e;
  }
  return last;
}

// Reads the central directory in pieces, so its size never decides an
// allocation on its own.
class Cursor {
 public:
  Cursor(ByteSource& src, std::uint64_t offset, std::uint64_t size)
      : src_(src), next_(offset), left_(size) {}

  // Makes `n` bytes available at data(); fails when the directory ends first.
  Error need(std::size_t n) {
    if (end_ - pos_ >= n) return {};
    if (n - (end_ - pos_) > left_) return damaged("central directory truncated");
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(pos_));
    end_ -= pos_;
    pos_ = 0;
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(left_, std::max<std::size_t>(n - end_, 64 * 1024)));
    buf_.resize(end_ + want);
    if (Error e = readExact(src_, next_, buf_.data() + end_, want)) return e;
    next_ += want;
    left_ -= want;
    end_ += want;
    return {};
  }
  const std::uint8_t* data() const { return buf_.data() + pos_; }
  void skip(std::size_t n) { pos_ += n; }

 private:
  ByteSource& src_;
  std::uint64_t next_;
  std::uint64_t left_;
  std::vector<std::uint8_t> buf_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

// Replaces the 32-bit fields that are saturated with the values of the ZIP64
// extra field, which lists only those, in this order.
Error applyZip64(const std::uint8_t* extra, std::size_t extraLen, Entry& e, bool needSize,
                 bool needCompressed, bool needOffset, bool needDisk) {
  std::size_t pos = 0;
  while (pos + 4 <= extraLen) {
    const std::uint16_t id = le16(extra + pos);
    const std::uint16_t len = le16(extra + pos + 2);
    if (len > extraLen - pos - 4) return damaged("extra field out of bounds");
    const std::uint8_t* field = extra + pos + 4;
    if (id == 0x0001) {
      std::size_t at = 0;
      auto take = [&](std::uint64_t& value) -> bool {
        if (at + 8 > len) return false;
        value = le64(field + at);
        at += 8;
        return true;
      };
      if (needSize && !take(e.size)) return damaged("ZIP64 extra field too short");
      if (needCompressed && !take(e.compressedSize)) return damaged("ZIP64 extra field too short");
      if (needOffset && !take(e.localHeaderOffset)) return damaged("ZIP64 extra field too short");
      if (needDisk) {
        if (at + 4 > len) return damaged("ZIP64 extra field too short");
        if (le32(field + at) != 0) return damaged("multi-part archives are not supported");
      }
      return {};
    }
    pos += 4 + len;
  }
  return damaged("ZIP64 extra field missing");
}

Error readEntry(Cursor& cur, std::uint64_t sourceSize, Entry& e) {
  if (Error err = cur.need(kCentralSize)) return err;
  const std::uint8_t* p = cur.data();
  if (le32(p) != kCentralSig) return damaged("central directory record missing");
  e.versionMadeBy = le16(p + 4);
  e.flags = le16(p + 8);
  e.method = le16(p + 10);
  e.crc32 = le32(p + 16);
  e.compressedSize = le32(p + 20);
  e.size = le32(p + 24);
  const std::size_t nameLen = le16(p + 28);
  const std::size_t extraLen = le16(p + 30);
  const std::size_t commentLen = le16(p + 32);
  const std::uint16_t disk = le16(p + 34);
  e.externalAttributes = le32(p + 38);
  e.localHeaderOffset = le32(p + 42);
  const std::size_t recordSize = kCentralSize + nameLen + extraLen + commentLen;
  if (Error err = cur.need(recordSize)) return err;
  p = cur.data();
  e.name.assign(reinterpret_cast<const char*>(p + kCentralSize), nameLen);
  const bool needSize = e.size == 0xFFFFFFFF;
  const bool needCompressed = e.compressedSize == 0xFFFFFFFF;
  const bool needOffset = e.localHeaderOffset == 0xFFFFFFFF;
  const bool needDisk = disk == 0xFFFF;
  if (needSize || needCompressed || needOffset || needDisk) {
    if (Error err = applyZip64(p + kCentralSize + nameLen, extraLen, e, needSize, needCompressed,
                               needOffset, needDisk)) {
      return err;
    }
  } else if (disk != 0) {
    return damaged("multi-part archives are not supported");
  }
  cur.skip(recordSize);
  if (e.localHeaderOffset > sourceSize || sourceSize - e.localHeaderOffset < kLocalSize ||
      e.compressedSize > sourceSize) {
    return damaged("entry out of bounds");
  }
  e.isFolder = entryIsFolder(e.name, e.versionMadeBy, e.externalAttributes);
  e.mode = entryMode(e.versionMadeBy, e.externalAttributes);
  return {};
}

}  // namespace

bool entryIsFolder(std::string_view name, std::uint16_t versionMadeBy, std::uint32_t attributes) {
  if (!name.empty() && name.back() == '/') return true;
  switch (versionMadeBy >> 8) {
    case kMsDos:
    case kNtfs:
    case kVfat:
      return (attributes & 0x10) != 0;
    case kUnix:
    case kOsX:
      return ((attributes >> 16) & 0170000) == 0040000;
    default:
      return false;
  }
}

unsigned entryMode(std::uint16_t versionMadeBy, std::uint32_t attributes) {
  switch (versionMadeBy >> 8) {
    case kMsDos:
    case kNtfs:
    case kVfat:
      return (attributes & 0x01) ? 0444 : 0666;
    case kUnix:
    case kOsX:
      return (attributes >> 16) & 0777;
    default:
      return 0;
  }
}

Error Archive::open(ByteSource& source) {
  entries_.clear();
  Directory dir;
  if (Error e = findDirectory(source, dir)) return e;
  Cursor cur(source, dir.offset, dir.size);
  std::vector<Entry> entries;
  for (std::uint64_t i = 0; i < dir.count; ++i) {
    Entry e;
    if (Error err = readEntry(cur, source.size(), e)) return err;
    entries.push_back(std::move(e));
  }
  entries_ = std::move(entries);
  return {};
}

EntryReader::EntryReader(ByteSource& source) : source_(source) {}

Error EntryReader::open(const Entry& entry) {
  entry_ = nullptr;
  if (entry.encrypted()) return damaged("encrypted entries are not supported");
  if (entry.method != 0 && entry.method != 8) {
    return damaged("unsupported compression method " + std::to_string(entry.method));
  }
  if (entry.method == 0 && entry.compressedSize != entry.size) {
    return damaged("stored entry with differing sizes");
  }
  std::uint8_t h[kLocalSize];
  if (Error e = readExact(source_, entry.localHeaderOffset, h, sizeof h)) return e;
  if (le32(h) != kLocalSig) return damaged("local header missing");
  if (le16(h + 6) & 0x0001) return damaged("encrypted entries are not supported");
  const std::size_t nameLen = le16(h + 26);
  const std::size_t extraLen = le16(h + 28);
  if (nameLen != entry.name.size()) return damaged("local header does not match its entry");
  const std::uint64_t start = entry.localHeaderOffset + kLocalSize + nameLen + extraLen;
  if (start > source_.size() || entry.compressedSize > source_.size() - start) {
    return damaged("entry data truncated");
  }
  if (entry.method == 8) {
    if (Error e = inflater_.start()) return e;
  }
  // The input buffer grows to what the largest entry so far needs, so a
  // package of small entries never touches a large one.
  const std::size_t want = static_cast<std::size_t>(
      std::clamp<std::uint64_t>(entry.compressedSize, kMinInputBuffer, kInputBuffer));
  if (input_.size() < want) input_.resize(want);
  entry_ = &entry;
  dataOffset_ = start;
  compressedLeft_ = entry.compressedSize;
  inPos_ = inEnd_ = 0;
  produced_ = 0;
  crc_ = 0;
  done_ = false;
  return {};
}

Error EntryReader::fillInput() {
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>(input_.size(), compressedLeft_));
  std::size_t got = 0;
  if (Error e = source_.readAt(dataOffset_, input_.data(), n, got)) return e;
  if (got != n) return damaged("entry data truncated");
  dataOffset_ += n;
  compressedLeft_ -= n;
  inPos_ = 0;
  inEnd_ = n;
  return {};
}

Error EntryReader::finish() {
  done_ = true;
  if (produced_ != entry_->size) return damaged("size mismatch in " + entry_->name);
  if (crc_ != entry_->crc32) return damaged("CRC-32 mismatch in " + entry_->name);
  return {};
}

Error EntryReader::read(std::uint8_t* out, std::size_t capacity, std::size_t& got) {
  got = 0;
  if (!entry_) return damaged("no entry open");
  Error e = readMore(out, capacity, got);
  // A failed entry stays failed: later reads never report a clean end.
  if (e) {
    got = 0;
    entry_ = nullptr;
  }
  return e;
}

Error EntryReader::readMore(std::uint8_t* out, std::size_t capacity, std::size_t& got) {
  if (done_) return {};
  if (capacity == 0) return damaged("no room to read into");
  if (entry_->method == 0) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(capacity, compressedLeft_));
    if (n == 0) return finish();
    if (Error e = source_.readAt(dataOffset_, out, n, got)) return e;
    if (got != n) return damaged("entry data truncated");
    dataOffset_ += n;
    compressedLeft_ -= n;
    produced_ += n;
    crc_ = crc32Update(crc_, out, n);
    return {};
  }
  for (;;) {
    if (inPos_ == inEnd_ && compressedLeft_ > 0) {
      if (Error e = fillInput()) return e;
    }
    Inflater::Step step;
    if (Error e = inflater_.run(input_.data() + inPos_, inEnd_ - inPos_, out, capacity, step)) {
      return e;
    }
    inPos_ += step.consumed;
    produced_ += step.produced;
    if (produced_ > entry_->size) return damaged("size mismatch in " + entry_->name);
    crc_ = crc32Update(crc_, out, step.produced);
    if (step.produced > 0) {
      got = step.produced;
      return {};
    }
    if (step.finished) return finish();
    // No progress: either the data ran out before the final block, or the
    // decoder cannot move on with what it has.
    if (step.consumed == 0 && (inPos_ < inEnd_ || compressedLeft_ == 0)) {
      return damaged("deflate data of " + entry_->name + " ends early");
    }
  }
}

}  // namespace zq::zip
