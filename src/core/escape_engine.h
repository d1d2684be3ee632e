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
// Wider vectors where the processor has them, chosen at run time. (The
// Windows build has its assembler write aligned vector moves unaligned: the
// stack there is aligned to 16 bytes only.)
#if defined(__x86_64__) && defined(__GNUC__)
#define ZQ_ESCAPE_WIDE 1
#include <immintrin.h>
#else
#define ZQ_ESCAPE_WIDE 0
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

// The width in bytes of the vectors the loop uses: the widest the processor
// has (16, 32 or 64) unless set narrower.
int vectorWidth();
// Sets a narrower width (for checking each loop on a processor that has them
// all; a width the processor lacks gives the widest below it) and returns
// the previous one.
int useVectorWidth(int bytes);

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
// Bits of one chunk's bytes (bit i for byte i).
struct ChunkBits {
  std::uint64_t look = 0;   // below 0x20, non-ASCII, the backslash or an extra byte
  std::uint64_t high = 0;   // non-ASCII
  std::uint64_t lead2 = 0;  // C2-DF: starts a two-byte character
  std::uint64_t lead3 = 0;  // E0-EF: starts a three-byte character
  std::uint64_t cont = 0;   // 80-BF: continues a character
};
struct LeadBits {
  std::uint64_t narrow = 0;                // E0 or ED: a three-byte lead with narrower second bytes
  std::uint64_t e2 = 0, x80 = 0, sep = 0;  // E2, 80, A8 or A9: U+2028/U+2029 when in a row
};

// Valid characters are taken out of the bytes that need a look. A lead byte
// never continues another character, so a two-byte lead followed by a
// continuation byte is a valid character, and so is a three-byte lead
// followed by two, except for the leads with narrower second bytes (E0, ED)
// and U+2028/U+2029 (E2 80 A8/A9), which must be escaped. Other non-ASCII
// bytes are looked at one by one.
inline std::uint64_t withoutPairs(const ChunkBits& b) {
  const std::uint64_t pairs = b.lead2 & (b.cont >> 1);
  return b.look & ~(pairs | pairs << 1);
}
inline std::uint64_t withoutTriples(std::uint64_t mask, const ChunkBits& b, const LeadBits& l) {
  const std::uint64_t separators = l.e2 & (l.x80 >> 1) & (l.sep >> 2);
  const std::uint64_t triples = b.lead3 & ~l.narrow & ~separators & (b.cont >> 1) & (b.cont >> 2);
  return mask & ~(triples | triples << 1 | triples << 2);
}

// The baseline: four 16-byte vectors per chunk.
struct Sse2 {
  using Vec = __m128i;
  static constexpr int kCount = 4;

  static unsigned inRange(Vec v, int lo, int hi) {
    const Vec x = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo)));
    // v - lo <= hi - lo, unsigned: min(x, hi - lo) == x.
    const Vec span = _mm_set1_epi8(static_cast<char>(hi - lo));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, span), x)));
  }
  static unsigned equal(Vec v, int c) {
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)))));
  }
  static std::uint64_t bits(unsigned m, int k) { return static_cast<std::uint64_t>(m) << (16 * k); }

  // Stores the chunk at `dst` and returns the bytes that need a look
  // (`extra`: the rules' bytes besides controls and the backslash).
  template <int kLooks>
  static std::uint64_t chunk(const unsigned char* src, char* dst, const Looks& extra) {
    const Vec looks[4] = {_mm_set1_epi8(extra[0]), _mm_set1_epi8(extra[1]), _mm_set1_epi8(extra[2]),
                          _mm_set1_epi8(extra[3])};
    Vec v[kCount];
    ChunkBits b;
    for (int k = 0; k < kCount; ++k) {
      v[k] = _mm_loadu_si128(reinterpret_cast<const Vec*>(src + 16 * k));
      _mm_storeu_si128(reinterpret_cast<Vec*>(dst + 16 * k), v[k]);
      // Below 0x20 or non-ASCII: one signed comparison.
      Vec any = _mm_or_si128(_mm_cmplt_epi8(v[k], _mm_set1_epi8(0x20)),
                             _mm_cmpeq_epi8(v[k], _mm_set1_epi8('\\')));
      any = _mm_or_si128(any, _mm_cmpeq_epi8(v[k], looks[0]));
      if constexpr (kLooks > 1) {
        const Vec a = _mm_or_si128(_mm_cmpeq_epi8(v[k], looks[1]), _mm_cmpeq_epi8(v[k], looks[2]));
        any = _mm_or_si128(any, _mm_or_si128(a, _mm_cmpeq_epi8(v[k], looks[3])));
      }
      b.look |= bits(static_cast<unsigned>(_mm_movemask_epi8(any)), k);
      b.high |= bits(static_cast<unsigned>(_mm_movemask_epi8(v[k])), k);
    }
    if (b.high == 0) return b.look;
    for (int k = 0; k < kCount; ++k) {
      b.lead2 |= bits(inRange(v[k], 0xC2, 0xDF), k);
      b.lead3 |= bits(inRange(v[k], 0xE0, 0xEF), k);
      b.cont |= bits(inRange(v[k], 0x80, 0xBF), k);
    }
    const std::uint64_t mask = withoutPairs(b);
    if (b.lead3 == 0) return mask;
    LeadBits l;
    for (int k = 0; k < kCount; ++k) {
      l.narrow |= bits(equal(v[k], 0xE0) | equal(v[k], 0xED), k);
      l.e2 |= bits(equal(v[k], 0xE2), k);
      l.x80 |= bits(equal(v[k], 0x80), k);
      l.sep |= bits(equal(v[k], 0xA8) | equal(v[k], 0xA9), k);
    }
    return withoutTriples(mask, b, l);
  }

  static void copy64(char* dst, const unsigned char* src) {
    for (int k = 0; k < kCount; ++k) {
      _mm_storeu_si128(reinterpret_cast<Vec*>(dst + 16 * k),
                       _mm_loadu_si128(reinterpret_cast<const Vec*>(src + 16 * k)));
    }
  }
};

#if ZQ_ESCAPE_WIDE
#define ZQ_AVX2 [[gnu::target("avx2")]]
// Two 32-byte vectors per chunk, for processors that have them.
struct Avx2 {
  using Vec = __m256i;
  static constexpr int kCount = 2;

  ZQ_AVX2 static unsigned inRange(Vec v, int lo, int hi) {
    const Vec x = _mm256_sub_epi8(v, _mm256_set1_epi8(static_cast<char>(lo)));
    const Vec span = _mm256_set1_epi8(static_cast<char>(hi - lo));
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(x, span), x)));
  }
  ZQ_AVX2 static unsigned equal(Vec v, int c) {
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(c)))));
  }
  static std::uint64_t bits(unsigned m, int k) { return static_cast<std::uint64_t>(m) << (32 * k); }

  template <int kLooks>
  ZQ_AVX2 static std::uint64_t chunk(const unsigned char* src, char* dst, const Looks& extra) {
    const Vec looks[4] = {_mm256_set1_epi8(extra[0]), _mm256_set1_epi8(extra[1]),
                          _mm256_set1_epi8(extra[2]), _mm256_set1_epi8(extra[3])};
    Vec v[kCount];
    ChunkBits b;
    for (int k = 0; k < kCount; ++k) {
      v[k] = _mm256_loadu_si256(reinterpret_cast<const Vec*>(src + 32 * k));
      _mm256_storeu_si256(reinterpret_cast<Vec*>(dst + 32 * k), v[k]);
      Vec any = _mm256_or_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), v[k]),
                                _mm256_cmpeq_epi8(v[k], _mm256_set1_epi8('\\')));
      any = _mm256_or_si256(any, _mm256_cmpeq_epi8(v[k], looks[0]));
      if constexpr (kLooks > 1) {
        const Vec a =
            _mm256_or_si256(_mm256_cmpeq_epi8(v[k], looks[1]), _mm256_cmpeq_epi8(v[k], looks[2]));
        any = _mm256_or_si256(any, _mm256_or_si256(a, _mm256_cmpeq_epi8(v[k], looks[3])));
      }
      b.look |= bits(static_cast<unsigned>(_mm256_movemask_epi8(any)), k);
      b.high |= bits(static_cast<unsigned>(_mm256_movemask_epi8(v[k])), k);
    }
    if (b.high == 0) return b.look;
    for (int k = 0; k < kCount; ++k) {
      b.lead2 |= bits(inRange(v[k], 0xC2, 0xDF), k);
      b.lead3 |= bits(inRange(v[k], 0xE0, 0xEF), k);
      b.cont |= bits(inRange(v[k], 0x80, 0xBF), k);
    }
    const std::uint64_t mask = withoutPairs(b);
    if (b.lead3 == 0) return mask;
    LeadBits l;
    for (int k = 0; k < kCount; ++k) {
      l.narrow |= bits(equal(v[k], 0xE0) | equal(v[k], 0xED), k);
      l.e2 |= bits(equal(v[k], 0xE2), k);
      l.x80 |= bits(equal(v[k], 0x80), k);
      l.sep |= bits(equal(v[k], 0xA8) | equal(v[k], 0xA9), k);
    }
    return withoutTriples(mask, b, l);
  }

  ZQ_AVX2 static void copy64(char* dst, const unsigned char* src) {
    for (int k = 0; k < kCount; ++k) {
      _mm256_storeu_si256(reinterpret_cast<Vec*>(dst + 32 * k),
                          _mm256_loadu_si256(reinterpret_cast<const Vec*>(src + 32 * k)));
    }
  }
};

#define ZQ_AVX512 [[gnu::target("avx512bw")]]
// One 64-byte vector per chunk, its comparisons giving the bits directly.
struct Avx512 {
  using Vec = __m512i;
  ZQ_AVX512 static std::uint64_t inRange(Vec v, int lo, int hi) {
    const Vec x = _mm512_sub_epi8(v, _mm512_set1_epi8(static_cast<char>(lo)));
    return _mm512_cmple_epu8_mask(x, _mm512_set1_epi8(static_cast<char>(hi - lo)));
  }
  ZQ_AVX512 static std::uint64_t equal(Vec v, int c) {
    return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(c)));
  }

  template <int kLooks>
  ZQ_AVX512 static std::uint64_t chunk(const unsigned char* src, char* dst, const Looks& extra) {
    const Vec v = _mm512_loadu_si512(src);
    _mm512_storeu_si512(dst, v);
    ChunkBits b;
    b.look =
        _mm512_cmplt_epi8_mask(v, _mm512_set1_epi8(0x20)) | equal(v, '\\') | equal(v, extra[0]);
    if constexpr (kLooks > 1) {
      b.look |= equal(v, extra[1]) | equal(v, extra[2]) | equal(v, extra[3]);
    }
    b.high = _mm512_movepi8_mask(v);
    if (b.high == 0) return b.look;
    b.lead2 = inRange(v, 0xC2, 0xDF);
    b.lead3 = inRange(v, 0xE0, 0xEF);
    b.cont = inRange(v, 0x80, 0xBF);
    const std::uint64_t mask = withoutPairs(b);
    if (b.lead3 == 0) return mask;
    LeadBits l;
    l.narrow = equal(v, 0xE0) | equal(v, 0xED);
    l.e2 = equal(v, 0xE2);
    l.x80 = equal(v, 0x80);
    l.sep = equal(v, 0xA8) | equal(v, 0xA9);
    return withoutTriples(mask, b, l);
  }

  ZQ_AVX512 static void copy64(char* dst, const unsigned char* src) {
    _mm512_storeu_si512(dst, _mm512_loadu_si512(src));
  }
};
#endif

// 64 bytes at a time, stored whole at once; each byte that needs a look is
// written in turn and the run after it copied, 64 bytes at a time, to its new
// place. Whole-run copies may read up to 127 bytes past the chunk's start,
// hence the second condition; the caller does the last bytes of the text.
template <int kLooks, class Isa>
[[gnu::always_inline]] inline void escapeChunks(const Rules& r, const Looks& looks,
                                                const unsigned char*& p,
                                                const unsigned char* blockEnd,
                                                const unsigned char* end, char*& dst) {
  // Locals, so that stores to the output cannot be taken to change them.
  const unsigned char* in = p;
  char* out = dst;
  while (in < blockEnd && end - in >= 128) {
    const unsigned char* const chunk = in;
    std::uint64_t mask = Isa::template chunk<kLooks>(chunk, out, looks);
    if (mask == 0) {
      in += 64;
      out += 64;
      continue;
    }
    unsigned at = static_cast<unsigned>(__builtin_ctzll(mask));
    in += at;
    out += at;
    for (;;) {
      writeSpecial(r, in, end, out);
      const auto consumed = static_cast<unsigned>(in - chunk);
      if (consumed >= 64) break;  // a character ran past the chunk
      mask &= ~std::uint64_t{0} << consumed;
      Isa::copy64(out, in);
      at = mask == 0 ? 64 : static_cast<unsigned>(__builtin_ctzll(mask));
      out += at - consumed;
      in = chunk + at;
      if (mask == 0) break;
    }
  }
  p = in;
  dst = out;
}
#endif

// Escapes the input's last bytes, or all of it without vectors.
inline char* escapeTail(const Rules& r, const unsigned char*& p, const unsigned char* blockEnd,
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

// Escapes input from `p` until it reaches `blockEnd` (a chunk that starts
// before it may carry it up to 67 bytes past). `dst` has room for kMaxGrowth
// bytes per input byte up to `blockEnd` plus kSlack.
template <int kLooks>
inline char* escapeBlock(const Rules& r, const Looks& looks, const unsigned char*& p,
                         const unsigned char* blockEnd, const unsigned char* end, char* dst) {
#if defined(__SSE2__)
  escapeChunks<kLooks, Sse2>(r, looks, p, blockEnd, end, dst);
#else
  (void)looks;
#endif
  return escapeTail(r, p, blockEnd, end, dst);
}

#if ZQ_ESCAPE_WIDE
template <int kLooks>
ZQ_AVX2 [[gnu::flatten]] char* escapeBlock32(const Rules& r, const Looks& looks,
                                             const unsigned char*& p, const unsigned char* blockEnd,
                                             const unsigned char* end, char* dst) {
  escapeChunks<kLooks, Avx2>(r, looks, p, blockEnd, end, dst);
  return escapeTail(r, p, blockEnd, end, dst);
}
template <int kLooks>
ZQ_AVX512 [[gnu::flatten]] char* escapeBlock64(const Rules& r, const Looks& looks,
                                               const unsigned char*& p,
                                               const unsigned char* blockEnd,
                                               const unsigned char* end, char* dst) {
  escapeChunks<kLooks, Avx512>(r, looks, p, blockEnd, end, dst);
  return escapeTail(r, p, blockEnd, end, dst);
}
#undef ZQ_AVX2
#undef ZQ_AVX512
#endif

// The loop for the vector width in use.
template <int kLooks>
auto blockLoop() {
#if ZQ_ESCAPE_WIDE
  switch (vectorWidth()) {
    case 64:
      return escapeBlock64<kLooks>;
    case 32:
      return escapeBlock32<kLooks>;
    default:
      break;
  }
#endif
  return escapeBlock<kLooks>;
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
  const auto block = detail::blockLoop<kLooks>();
  while (p < end) {
    const std::size_t chunk = std::min<std::size_t>(static_cast<std::size_t>(end - p), kBlock);
    char* const base = detail::room(out, pos, pos + chunk * kMaxGrowth + kSlack);
    pos = static_cast<std::size_t>(block(rules, looks, p, p + chunk, end, base + pos) - base);
  }
  detail::room(out, pos, pos + 1)[pos] = quote;
  detail::finish(out, pos + 1);
}

}  // namespace zq::escape
