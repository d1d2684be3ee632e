/*
 * Turns a journal record into one run of bytes and back. encode builds the payload first, because
 * the header in front of it carries its length and checksum. decode checks the magic, length and
 * checksum before it reads a step, and fills a local record that reaches the caller only when the
 * payload is used up exactly. The bytes hold no field names, so both functions must keep the same
 * fields, widths and order.
 */
#include "core/work_journal_codec.h"

#include "core/crc32.h"

namespace zq::journal {
namespace {

constexpr std::string_view kMagic = "ZQJ1";
constexpr std::size_t kHeader = 4 + 8 + 4 + 4;  // magic, sequence, payload length, checksum
constexpr std::uint8_t kStagedWhole = 1;

// Lowest byte first on any machine: 0x0102 in four bytes becomes 02 01 00 00.
void putNumber(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void putText(std::string& out, const std::string& text) {
  putNumber(out, text.size(), 4);
  out += text;
}

// Takes values off the front of a view, checking what remains before each read. A text that fails
// may already have lost its length prefix, so reading cannot resume after a failure.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool number(std::uint64_t& value, int bytes) {
    if (bytes_.size() < static_cast<std::size_t>(bytes)) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) {
      // Without the step through unsigned char, a byte from 0x80 up could sign-extend and set all
      // the higher bits.
      value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[i])) << (8 * i);
    }
    bytes_.remove_prefix(static_cast<std::size_t>(bytes));
    return true;
  }
  bool text(std::string& out) {
    std::uint64_t size = 0;
    if (!number(size, 4) || bytes_.size() < size) return false;
    out.assign(bytes_.substr(0, size));
    bytes_.remove_prefix(size);
    return true;
  }
  bool empty() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

}  // namespace

std::string encode(const Record& record) {
  std::string payload;
  putNumber(payload, record.steps.size(), 4);
  for (const Step& s : record.steps) {
    putNumber(payload, s.id, 8);
    putNumber(payload, s.stagedWhole ? kStagedWhole : 0, 1);
    for (const std::string* text :
         {&s.targetFolder, &s.target, &s.aside, &s.staged, &s.sourceFolder, &s.source}) {
      putText(payload, *text);
    }
  }
  std::string out(kMagic);
  putNumber(out, record.sequence, 8);
  putNumber(out, payload.size(), 4);
  // The checksum covers the sequence and the payload.
  std::uint32_t crc = crc32Update(0, out.data() + kMagic.size(), 8);
  crc = crc32Update(crc, payload.data(), payload.size());
  putNumber(out, crc, 4);
  return out + payload;
}

bool decode(std::string_view bytes, Record& out) {
  if (bytes.size() < kHeader || bytes.substr(0, kMagic.size()) != kMagic) return false;
  // The size check above guarantees these 16 bytes, so the three reads below cannot run short and
  // their results go unchecked.
  Reader header(bytes.substr(kMagic.size(), kHeader - kMagic.size()));
  std::uint64_t sequence = 0, length = 0, crc = 0;
  header.number(sequence, 8);
  header.number(length, 4);
  header.number(crc, 4);
  const std::string_view payload = bytes.substr(kHeader);
  if (payload.size() != length) return false;
  std::uint32_t actual = crc32Update(0, bytes.data() + kMagic.size(), 8);
  actual = crc32Update(actual, payload.data(), payload.size());
  if (actual != crc) return false;

  Record record;
  record.sequence = sequence;
  Reader r(payload);
  std::uint64_t count = 0;
  if (!r.number(count, 4)) return false;
  // The count reserves no memory; one that is too large fails at the first step the payload cannot
  // supply.
  for (std::uint64_t i = 0; i < count; ++i) {
    Step s;
    std::uint64_t flags = 0;
    if (!r.number(s.id, 8) || !r.number(flags, 1)) return false;
    s.stagedWhole = (flags & kStagedWhole) != 0;
    for (std::string* text :
         {&s.targetFolder, &s.target, &s.aside, &s.staged, &s.sourceFolder, &s.source}) {
      if (!r.text(*text)) return false;
    }
    record.steps.push_back(std::move(s));
  }
  if (!r.empty()) return false;
  out = std::move(record);
  return true;
}

}  // namespace zq::journal
