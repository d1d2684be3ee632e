#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "core/text_buffer.h"
#include "core/utf8_sequence.h"

// The one escaping loop behind the record's JSON strings and the page's
// script literals. A table says how each ASCII byte is written; valid UTF-8
// characters other than U+2028/U+2029 stand unchanged; a byte outside a
// valid sequence becomes the table's replacement text.
//
// This header holds the rules and the plain loop that applies them one byte
// at a time. The same rules run faster a vector at a time
// (escape_vector_kernels.cpp), which must give exactly what the plain loop
// gives; the tests compare the two.
namespace zq::escape {

struct Entry {
  char len = 0;  // 0: the byte stands as it is
  char text[7] = {};
};
using Table = std::array<Entry, 128>;

struct Rules {
  Table table;
  char replacement[7];  // for a byte outside a valid UTF-8 sequence
  char replacementLen;
};

// The ASCII bytes other than controls and the backslash that a table
// escapes; unused places repeat one of them. (The vector loops look for
// these; the plain loop reads the table.)
using Looks = std::array<char, 4>;

// Largest growth of one input byte.
inline constexpr std::size_t kMaxGrowth = 6;
// Input handled per output reservation; small enough that the reserved tail
// stays in cache while it is written.
inline constexpr std::size_t kBlock = 4096;
// Room past the reserved worst case: a chunk of the vector loops that starts
// just before the block's end runs up to 67 bytes past it, and they copy runs
// 64 bytes at a time.
inline constexpr std::size_t kSlack = 512;

namespace detail {

inline bool needsLook(const Rules& r, unsigned char c) { return c >= 0x80 || r.table[c].len != 0; }

// Writes the byte (or UTF-8 sequence) at `p`, which needs a look, and
// advances both pointers. Every entry is copied as 6 bytes and the pointer
// moved by its length, which the reserved room allows.
inline void writeSpecial(const Rules& r, const unsigned char*& p, const unsigned char* end,
                         char*& dst) {
  const unsigned char c = *p;
  if (c < 0x80) {
    const Entry& e = r.table[c];
    std::memcpy(dst, e.text, 6);
    dst += e.len;
    ++p;
    return;
  }
  char32_t cp;
  const std::size_t n = utf8::sequenceLength(p, end, cp);
  if (n == 0) {
    std::memcpy(dst, r.replacement, 6);
    dst += r.replacementLen;
    ++p;
  } else if (cp == 0x2028 || cp == 0x2029) {
    std::memcpy(dst, cp == 0x2028 ? "\\u2028" : "\\u2029", 6);
    dst += 6;
    p += n;
  } else {
    std::memcpy(dst, p, n);
    dst += n;
    p += n;
  }
}

// The plain loop: escapes input from `p` until it reaches `blockEnd` (a
// character that starts before it may carry it up to 3 bytes past) and
// returns the end of what it wrote. It is the reference for the vector
// loops, which also use it for the input's last bytes.
inline char* escapeScalar(const Rules& r, const unsigned char*& p, const unsigned char* blockEnd,
                          const unsigned char* end, char* dst) {
  const unsigned char* in = p;
  while (in < blockEnd) {
    if (needsLook(r, *in)) {
      writeSpecial(r, in, end, dst);
    } else {
      *dst++ = static_cast<char>(*in++);
    }
  }
  p = in;
  return dst;
}

// One block of input, as escapeScalar takes it: `dst` has room for
// kMaxGrowth bytes per input byte up to `blockEnd` plus kSlack.
using BlockLoop = char* (*)(const Rules& r, const Looks& looks, const unsigned char*& p,
                            const unsigned char* blockEnd, const unsigned char* end, char* dst);

// The loop for the vector width in use (escape_vector_kernels.cpp), for rules
// whose extra bytes are one (kLooks == 1, in looks[0]) or up to four.
template <int kLooks>
BlockLoop blockLoop();

// Where the loop writes: room(out, used, n) gives the buffer with space for
// at least n bytes, keeping the first `used` written ones; finish(out, n)
// sets the final size.
inline char* room(std::string& out, std::size_t /*used*/, std::size_t n) {
  if (out.size() < n) out.resize(n);  // zero-fills only what is new
  return out.data();
}
inline void finish(std::string& out, std::size_t n) { out.resize(n); }
inline char* room(TextBuffer& out, std::size_t used, std::size_t n) {
  out.setSize(used);
  out.reserve(n);
  return out.data();
}
inline void finish(TextBuffer& out, std::size_t n) { out.setSize(n); }

}  // namespace detail

// Appends `bytes` between `quote` characters, escaped by `rules`.
// `kLooks` is 1 when the rules' extra bytes are one byte (looks[0]), else 4.
template <int kLooks, class Out>
void appendQuoted(Out& out, std::string_view bytes, char quote, const Rules& rules,
                  const Looks& looks) {
  // Growing `out` may move its buffer, so a text that lies inside it is
  // copied first.
  const std::less<const char*> before;
  if (!bytes.empty() && out.data() != nullptr && !before(bytes.data(), out.data()) &&
      before(bytes.data(), out.data() + out.capacity())) {
    const std::string copy(bytes);
    appendQuoted<kLooks>(out, std::string_view(copy), quote, rules, looks);
    return;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = p + bytes.size();
  std::size_t pos = out.size();
  // Room for the text without escapes and one block's worst case, so a text
  // with few escapes is written without moving the buffer.
  const std::size_t expected = pos + bytes.size() + 2 + kBlock * kMaxGrowth + kSlack;
  if (out.capacity() < expected) out.reserve(expected);
  detail::room(out, pos, pos + 1)[pos] = quote;
  ++pos;
  const detail::BlockLoop block = detail::blockLoop<kLooks>();
  while (p < end) {
    const std::size_t chunk = std::min<std::size_t>(static_cast<std::size_t>(end - p), kBlock);
    char* const base = detail::room(out, pos, pos + chunk * kMaxGrowth + kSlack);
    pos = static_cast<std::size_t>(block(rules, looks, p, p + chunk, end, base + pos) - base);
  }
  detail::room(out, pos, pos + 1)[pos] = quote;
  detail::finish(out, pos + 1);
}

}  // namespace zq::escape
