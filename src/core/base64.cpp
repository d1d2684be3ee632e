#include "core/base64.h"

#include <array>
#include <cstdint>
#include <memory>

namespace zq::base64 {
namespace {

constexpr std::uint32_t kSpecial = 0x01000000;  // not a plain alphabet character

// Four tables, one per position in a group, so that a group's 24 bits are the
// OR of four lookups and any special character shows in bit 24.
struct Tables {
  std::array<std::uint32_t, 256> at[4];
  std::array<int, 256> value;
};

constexpr Tables makeTables() {
  Tables t{};
  for (int c = 0; c < 256; ++c) {
    t.value[c] = -1;
    for (auto& a : t.at) a[c] = kSpecial;
  }
  constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int v = 0; v < 64; ++v) {
    const auto c = static_cast<unsigned char>(alphabet[v]);
    t.value[c] = v;
    t.at[0][c] = static_cast<std::uint32_t>(v) << 18;
    t.at[1][c] = static_cast<std::uint32_t>(v) << 12;
    t.at[2][c] = static_cast<std::uint32_t>(v) << 6;
    t.at[3][c] = static_cast<std::uint32_t>(v);
  }
  return t;
}

constexpr Tables kTables = makeTables();

bool isLineBreak(unsigned char c) { return c == '\r' || c == '\n'; }

Error faultAt(std::size_t pos, const char* what) {
  return Error::make("invalid base64 at character " + std::to_string(pos) + ": " + what);
}

class Decoder {
 public:
  Decoder(std::string_view text, const Sink& sink, std::size_t chunkSize)
      : s_(reinterpret_cast<const unsigned char*>(text.data())),
        n_(text.size()),
        sink_(sink),
        cap_(chunkSize < 64 ? 64 : chunkSize),
        buf_(new char[cap_]) {}

  Error run() {
    for (;;) {
      if (Error e = fastGroups()) return e;
      bool finished = false;
      if (Error e = slowGroup(finished)) return e;
      if (finished) return flush();
    }
  }

 private:
  Error flush() {
    if (o_ == 0) return {};
    Error e = sink_(buf_.get(), o_);
    o_ = 0;
    return e;
  }

  // Plain groups of four alphabet characters, as many as fit, without any
  // per-character branching. Stops at the first group holding anything else.
  Error fastGroups() {
    const auto& at = kTables.at;
    for (;;) {
      if (cap_ - o_ < 3) {
        if (Error e = flush()) return e;
      }
      std::size_t groups = (n_ - i_) / 4;
      const std::size_t room = (cap_ - o_) / 3;
      if (groups > room) groups = room;
      if (groups == 0) return {};
      const unsigned char* p = s_ + i_;
      auto* out = reinterpret_cast<unsigned char*>(buf_.get()) + o_;
      std::size_t g = 0;
      for (; g < groups; ++g, p += 4, out += 3) {
        const std::uint32_t x = at[0][p[0]] | at[1][p[1]] | at[2][p[2]] | at[3][p[3]];
        if (x & kSpecial) break;
        out[0] = static_cast<unsigned char>(x >> 16);
        out[1] = static_cast<unsigned char>(x >> 8);
        out[2] = static_cast<unsigned char>(x);
      }
      i_ += g * 4;
      o_ += g * 3;
      if (g < groups) return {};
    }
  }

  void put(std::uint32_t bits, int bytes) {
    auto* out = reinterpret_cast<unsigned char*>(buf_.get()) + o_;
    out[0] = static_cast<unsigned char>(bits >> 16);
    if (bytes > 1) out[1] = static_cast<unsigned char>(bits >> 8);
    if (bytes > 2) out[2] = static_cast<unsigned char>(bits);
    o_ += static_cast<std::size_t>(bytes);
  }

  // Only line breaks may follow the end of the data.
  Error expectOnlyLineBreaks() {
    for (; i_ < n_; ++i_) {
      if (!isLineBreak(s_[i_])) return faultAt(i_, "text after the padding");
    }
    return {};
  }

  // One group, character by character: line breaks skipped, padding and the
  // end of the text handled. `finished` tells that the data has ended.
  Error slowGroup(bool& finished) {
    if (cap_ - o_ < 3) {
      if (Error e = flush()) return e;
    }
    std::uint32_t bits = 0;
    int count = 0;
    while (i_ < n_) {
      const unsigned char c = s_[i_];
      if (isLineBreak(c)) {
        ++i_;
        continue;
      }
      if (c == '=') {
        if (count < 2) return faultAt(i_, "padding too early in a group");
        ++i_;
        if (count == 2) {
          // A second "=" may follow (line breaks between are skipped); the
          // group is complete without it when the text ends.
          while (i_ < n_ && isLineBreak(s_[i_])) ++i_;
          if (i_ < n_ && s_[i_] == '=') ++i_;
        }
        put(bits << (6 * (4 - count)), count - 1);
        finished = true;
        return expectOnlyLineBreaks();
      }
      const int v = kTables.value[c];
      if (v < 0) return faultAt(i_, "character outside the alphabet");
      bits = (bits << 6) | static_cast<std::uint32_t>(v);
      ++i_;
      if (++count == 4) {
        put(bits, 3);
        return {};
      }
    }
    // End of the text inside a group: two or three characters lack only
    // their padding and are decoded whole; one alone carries no byte.
    if (count == 1) return faultAt(n_, "last group cut short");
    if (count > 1) put(bits << (6 * (4 - count)), count - 1);
    finished = true;
    return {};
  }

  const unsigned char* s_;
  std::size_t n_;
  std::size_t i_ = 0;
  const Sink& sink_;
  std::size_t cap_;
  std::unique_ptr<char[]> buf_;
  std::size_t o_ = 0;
};

}  // namespace

Error decode(std::string_view text, const Sink& sink, std::size_t chunkSize) {
  return Decoder(text, sink, chunkSize).run();
}

}  // namespace zq::base64
