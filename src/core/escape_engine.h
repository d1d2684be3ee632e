#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "core/text_buffer.h"
#include "core/utf8_sequence.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The one escaping loop behind the record's JSON strings and the page's
// script literals. A table says how each ASCII byte is written; valid UTF-8
// characters other than U+2028/U+2029 stand unchanged; a byte outside a
// valid sequence becomes the table's replacement text. Runs of bytes that
// need no escape are copied a vector at a time straight into the output.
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
// escapes; unused places repeat one of them.
using Looks = std::array<char, 4>;

// Largest growth of one input byte.
inline constexpr std::size_t kMaxGrowth = 6;
// Input handled per output reservation; small enough that the reserved tail
// stays in cache while it is written.
inline constexpr std::size_t kBlock = 4096;
// Room past the reserved worst case: a chunk that starts just before the
// block's end runs up to 67 bytes past it, and runs are copied 64 bytes at a
// time.
inline constexpr std::size_t kSlack = 512;

namespace detail {

inline bool needsLook(const Rules& r, unsigned char c) { return c >= 0x80 || r.table[c].len != 0; }

// Writes the byte (or UTF-8 sequence) at `p`, which needs a look, and
// advances both pointers.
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

#if defined(__SSE2__)
// Bit i set when byte i of `v` needs a look: below 0x20 or non-ASCII (one
// signed comparison), the backslash, or one of the rules' extra bytes.
template <int kLooks>
inline unsigned specialMask(__m128i v, const __m128i (&looks)[4]) {
  const __m128i lowOrHigh = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
  const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
  __m128i any = _mm_or_si128(_mm_or_si128(lowOrHigh, backslash), _mm_cmpeq_epi8(v, looks[0]));
  if constexpr (kLooks > 1) {
    const __m128i a = _mm_or_si128(_mm_cmpeq_epi8(v, looks[1]), _mm_cmpeq_epi8(v, looks[2]));
    any = _mm_or_si128(any, _mm_or_si128(a, _mm_cmpeq_epi8(v, looks[3])));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(any));
}

// Byte-class masks of one vector, as bits.
inline unsigned inRange(__m128i v, int lo, int hi) {
  const __m128i x = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo)));
  // v - lo <= hi - lo, unsigned: min(x, hi - lo) == x.
  const __m128i span = _mm_set1_epi8(static_cast<char>(hi - lo));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, span), x)));
}
inline unsigned below(__m128i v, int hi) { return inRange(v, 0x80, hi - 1); }
inline unsigned equal(__m128i v, int c) {
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)))));
}
inline std::uint64_t bits(unsigned m, int k) { return static_cast<std::uint64_t>(m) << (16 * k); }

inline void copy64(char* dst, const unsigned char* src) {
  for (int k = 0; k < 4; ++k) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * k),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * k)));
  }
}
#endif

// Escapes input from `p` until it reaches `blockEnd` (a chunk that starts
// before it may carry it up to 67 bytes past). `dst` has room for kMaxGrowth
// bytes per input byte up to `blockEnd` plus kSlack.
template <int kLooks>
inline char* escapeBlock(const Rules& r, const Looks& looks, const unsigned char*& p,
                         const unsigned char* blockEnd, const unsigned char* end, char* dst) {
#if defined(__SSE2__)
  const __m128i lookVectors[4] = {_mm_set1_epi8(looks[0]), _mm_set1_epi8(looks[1]),
                                  _mm_set1_epi8(looks[2]), _mm_set1_epi8(looks[3])};
  // 64 bytes at a time, stored whole at once; each byte that needs a look is
  // written in turn and the run after it copied, 64 bytes at a time, to its
  // new place. Whole-run copies may read up to 127 bytes past the chunk's
  // start, hence the second condition; the last bytes of the text go one
  // by one below.
  while (p < blockEnd && end - p >= 128) {
    const unsigned char* const chunk = p;
    __m128i v[4];
    std::uint64_t mask = 0;
    std::uint64_t lead2 = 0;  // C2-DF: starts a two-byte character
    std::uint64_t lead3 = 0;  // E0-EF: starts a three-byte character
    std::uint64_t cont = 0;   // 80-BF: continues a character
    for (int k = 0; k < 4; ++k) {
      v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + 16 * k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * k), v[k]);
      mask |= bits(specialMask<kLooks>(v[k], lookVectors), k);
      lead2 |= bits(inRange(v[k], 0xC2, 0xDF), k);
      lead3 |= bits(inRange(v[k], 0xE0, 0xEF), k);
      cont |= bits(below(v[k], 0xC0), k);
    }
    // A lead byte never continues another character, so a two-byte lead
    // followed by a continuation byte is a valid character, and so is a
    // three-byte lead followed by two, except for the leads with narrower
    // second bytes (E0, ED) and U+2028/U+2029 (E2 80 A8/A9), which must be
    // escaped. Valid characters stand as they are; other non-ASCII bytes
    // are looked at one by one below.
    const std::uint64_t pairs = lead2 & (cont >> 1);
    mask &= ~(pairs | pairs << 1);
    if (lead3 != 0) {
      std::uint64_t narrow = 0, e2 = 0, x80 = 0, sep = 0;
      for (int k = 0; k < 4; ++k) {
        narrow |= bits(equal(v[k], 0xE0) | equal(v[k], 0xED), k);
        e2 |= bits(equal(v[k], 0xE2), k);
        x80 |= bits(equal(v[k], 0x80), k);
        sep |= bits(equal(v[k], 0xA8) | equal(v[k], 0xA9), k);
      }
      const std::uint64_t separators = e2 & (x80 >> 1) & (sep >> 2);
      const std::uint64_t triples = lead3 & ~narrow & ~separators & (cont >> 1) & (cont >> 2);
      mask &= ~(triples | triples << 1 | triples << 2);
    }
    if (mask == 0) {
      p += 64;
      dst += 64;
      continue;
    }
    unsigned at = static_cast<unsigned>(__builtin_ctzll(mask));
    p += at;
    dst += at;
    for (;;) {
      writeSpecial(r, p, end, dst);
      const auto consumed = static_cast<unsigned>(p - chunk);
      if (consumed >= 64) break;  // a character ran past the chunk
      mask &= ~std::uint64_t{0} << consumed;
      copy64(dst, p);
      at = mask == 0 ? 64 : static_cast<unsigned>(__builtin_ctzll(mask));
      dst += at - consumed;
      p = chunk + at;
      if (mask == 0) break;
    }
  }
#else
  (void)looks;
#endif
  while (p < blockEnd) {
    if (needsLook(r, *p)) {
      writeSpecial(r, p, end, dst);
    } else {
      *dst++ = static_cast<char>(*p++);
    }
  }
  return dst;
}

}  // namespace detail

namespace detail {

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
  while (p < end) {
    const std::size_t chunk = std::min<std::size_t>(static_cast<std::size_t>(end - p), kBlock);
    char* const base = detail::room(out, pos, pos + chunk * kMaxGrowth + kSlack);
    pos = static_cast<std::size_t>(
        detail::escapeBlock<kLooks>(rules, looks, p, p + chunk, end, base + pos) - base);
  }
  detail::room(out, pos, pos + 1)[pos] = quote;
  detail::finish(out, pos + 1);
}

}  // namespace zq::escape
