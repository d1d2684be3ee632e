// The escaping rules of escape_engine.h applied a vector at a time, and the
// choice, at run time, of the widest vectors the processor has. Runs of
// bytes that need no escape are copied a vector at a time straight into the
// output; every byte that does goes through the same writeSpecial as the
// plain loop.
#include <atomic>
#include <cstdint>

#include "core/escape_engine.h"
#include "core/escape_vector_width.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Wider vectors where the processor has them. (The Windows build has its
// assembler write aligned vector moves unaligned: the stack there is aligned
// to 16 bytes only.)
#if defined(__x86_64__) && defined(__GNUC__)
#define ZQ_ESCAPE_WIDE 1
#include <immintrin.h>
#else
#define ZQ_ESCAPE_WIDE 0
#endif

namespace zq::escape {
namespace {

using detail::BlockLoop;

#if defined(__SSE2__)
// Bits of one 64-byte chunk's bytes (bit i for byte i).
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
[[gnu::always_inline]] inline std::uint64_t withoutPairs(const ChunkBits& b) {
  const std::uint64_t pairs = b.lead2 & (b.cont >> 1);
  return b.look & ~(pairs | pairs << 1);
}
[[gnu::always_inline]] inline std::uint64_t withoutTriples(std::uint64_t mask, const ChunkBits& b,
                                                           const LeadBits& l) {
  const std::uint64_t separators = l.e2 & (l.x80 >> 1) & (l.sep >> 2);
  const std::uint64_t triples = b.lead3 & ~l.narrow & ~separators & (b.cont >> 1) & (b.cont >> 2);
  return mask & ~(triples | triples << 1 | triples << 2);
}

// One chunk as 64 / Isa::kWidth vectors: stores it at `dst` and returns the
// bytes that need a look (`extra`: the rules' bytes besides controls and the
// backslash). The 16- and 32-byte loops share this body; their operations
// take and give vectors by reference, since GCC warns (an error here) about
// 32-byte vectors passed by value through code built without AVX2.
template <int kLooks, class Isa>
[[gnu::always_inline]] inline std::uint64_t lanesChunk(const unsigned char* src, char* dst,
                                                       const Looks& extra) {
  using Vec = typename Isa::Vec;
  constexpr int kWidth = Isa::kWidth;
  constexpr int kCount = 64 / kWidth;
  const auto bits = [](unsigned m, int k) { return static_cast<std::uint64_t>(m) << (kWidth * k); };
  Vec looks[4];
  for (int i = 0; i < (kLooks > 1 ? 4 : 1); ++i) Isa::splat(looks[i], extra[i]);
  Vec v[kCount];
  ChunkBits b;
  for (int k = 0; k < kCount; ++k) {
    Isa::copy(v[k], src + kWidth * k, dst + kWidth * k);
    b.look |= bits(Isa::template needsLook<kLooks>(v[k], looks), k);
    b.high |= bits(Isa::high(v[k]), k);
  }
  if (b.high == 0) return b.look;
  for (int k = 0; k < kCount; ++k) {
    b.lead2 |= bits(Isa::inRange(v[k], 0xC2, 0xDF), k);
    b.lead3 |= bits(Isa::inRange(v[k], 0xE0, 0xEF), k);
    b.cont |= bits(Isa::inRange(v[k], 0x80, 0xBF), k);
  }
  const std::uint64_t mask = withoutPairs(b);
  if (b.lead3 == 0) return mask;
  LeadBits l;
  for (int k = 0; k < kCount; ++k) {
    l.narrow |= bits(Isa::equal(v[k], 0xE0) | Isa::equal(v[k], 0xED), k);
    l.e2 |= bits(Isa::equal(v[k], 0xE2), k);
    l.x80 |= bits(Isa::equal(v[k], 0x80), k);
    l.sep |= bits(Isa::equal(v[k], 0xA8) | Isa::equal(v[k], 0xA9), k);
  }
  return withoutTriples(mask, b, l);
}

// The baseline: four 16-byte vectors per chunk.
struct Sse2 {
  using Vec = __m128i;
  static constexpr int kWidth = 16;

  static void splat(Vec& out, char c) { out = _mm_set1_epi8(c); }
  static void copy(Vec& out, const unsigned char* src, char* dst) {
    out = _mm_loadu_si128(reinterpret_cast<const Vec*>(src));
    _mm_storeu_si128(reinterpret_cast<Vec*>(dst), out);
  }
  template <int kLooks>
  static unsigned needsLook(const Vec& v, const Vec (&looks)[4]) {
    // Below 0x20 or non-ASCII: one signed comparison.
    Vec any = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                           _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    any = _mm_or_si128(any, _mm_cmpeq_epi8(v, looks[0]));
    if constexpr (kLooks > 1) {
      const Vec a = _mm_or_si128(_mm_cmpeq_epi8(v, looks[1]), _mm_cmpeq_epi8(v, looks[2]));
      any = _mm_or_si128(any, _mm_or_si128(a, _mm_cmpeq_epi8(v, looks[3])));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(any));
  }
  static unsigned high(const Vec& v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
  static unsigned inRange(const Vec& v, int lo, int hi) {
    const Vec x = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo)));
    // v - lo <= hi - lo, unsigned: min(x, hi - lo) == x.
    const Vec span = _mm_set1_epi8(static_cast<char>(hi - lo));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, span), x)));
  }
  static unsigned equal(const Vec& v, int c) {
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)))));
  }

  template <int kLooks>
  static std::uint64_t chunk(const unsigned char* src, char* dst, const Looks& extra) {
    return lanesChunk<kLooks, Sse2>(src, dst, extra);
  }
  static void copy64(char* dst, const unsigned char* src) {
    for (int k = 0; k < 64 / kWidth; ++k) {
      _mm_storeu_si128(reinterpret_cast<Vec*>(dst + kWidth * k),
                       _mm_loadu_si128(reinterpret_cast<const Vec*>(src + kWidth * k)));
    }
  }
};

#if ZQ_ESCAPE_WIDE
#define ZQ_AVX2 [[gnu::target("avx2")]]
// Two 32-byte vectors per chunk, for processors that have them.
struct Avx2 {
  using Vec = __m256i;
  static constexpr int kWidth = 32;

  ZQ_AVX2 static void splat(Vec& out, char c) { out = _mm256_set1_epi8(c); }
  ZQ_AVX2 static void copy(Vec& out, const unsigned char* src, char* dst) {
    out = _mm256_loadu_si256(reinterpret_cast<const Vec*>(src));
    _mm256_storeu_si256(reinterpret_cast<Vec*>(dst), out);
  }
  template <int kLooks>
  ZQ_AVX2 static unsigned needsLook(const Vec& v, const Vec (&looks)[4]) {
    Vec any = _mm256_or_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), v),
                              _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\')));
    any = _mm256_or_si256(any, _mm256_cmpeq_epi8(v, looks[0]));
    if constexpr (kLooks > 1) {
      const Vec a = _mm256_or_si256(_mm256_cmpeq_epi8(v, looks[1]), _mm256_cmpeq_epi8(v, looks[2]));
      any = _mm256_or_si256(any, _mm256_or_si256(a, _mm256_cmpeq_epi8(v, looks[3])));
    }
    return static_cast<unsigned>(_mm256_movemask_epi8(any));
  }
  ZQ_AVX2 static unsigned high(const Vec& v) {
    return static_cast<unsigned>(_mm256_movemask_epi8(v));
  }
  ZQ_AVX2 static unsigned inRange(const Vec& v, int lo, int hi) {
    const Vec x = _mm256_sub_epi8(v, _mm256_set1_epi8(static_cast<char>(lo)));
    const Vec span = _mm256_set1_epi8(static_cast<char>(hi - lo));
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(x, span), x)));
  }
  ZQ_AVX2 static unsigned equal(const Vec& v, int c) {
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(c)))));
  }

  template <int kLooks>
  ZQ_AVX2 static std::uint64_t chunk(const unsigned char* src, char* dst, const Looks& extra) {
    return lanesChunk<kLooks, Avx2>(src, dst, extra);
  }
  ZQ_AVX2 static void copy64(char* dst, const unsigned char* src) {
    for (int k = 0; k < 64 / kWidth; ++k) {
      _mm256_storeu_si256(reinterpret_cast<Vec*>(dst + kWidth * k),
                          _mm256_loadu_si256(reinterpret_cast<const Vec*>(src + kWidth * k)));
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
// hence the second condition; the plain loop does the last bytes of the text.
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
      detail::writeSpecial(r, in, end, out);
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

template <int kLooks>
char* escapeBlock16(const Rules& r, const Looks& looks, const unsigned char*& p,
                    const unsigned char* blockEnd, const unsigned char* end, char* dst) {
  escapeChunks<kLooks, Sse2>(r, looks, p, blockEnd, end, dst);
  return detail::escapeScalar(r, p, blockEnd, end, dst);
}

#if ZQ_ESCAPE_WIDE
template <int kLooks>
ZQ_AVX2 [[gnu::flatten]] char* escapeBlock32(const Rules& r, const Looks& looks,
                                             const unsigned char*& p, const unsigned char* blockEnd,
                                             const unsigned char* end, char* dst) {
  escapeChunks<kLooks, Avx2>(r, looks, p, blockEnd, end, dst);
  return detail::escapeScalar(r, p, blockEnd, end, dst);
}
template <int kLooks>
ZQ_AVX512 [[gnu::flatten]] char* escapeBlock64(const Rules& r, const Looks& looks,
                                               const unsigned char*& p,
                                               const unsigned char* blockEnd,
                                               const unsigned char* end, char* dst) {
  escapeChunks<kLooks, Avx512>(r, looks, p, blockEnd, end, dst);
  return detail::escapeScalar(r, p, blockEnd, end, dst);
}
#undef ZQ_AVX2
#undef ZQ_AVX512
#endif
#endif  // __SSE2__

char* plainBlock(const Rules& r, const Looks& /*looks*/, const unsigned char*& p,
                 const unsigned char* blockEnd, const unsigned char* end, char* dst) {
  return detail::escapeScalar(r, p, blockEnd, end, dst);
}

int widest() {
#if ZQ_ESCAPE_WIDE
  // Also when first asked from a static initializer.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw")) return 64;
  if (__builtin_cpu_supports("avx2")) return 32;
#endif
#if defined(__SSE2__)
  return 16;
#else
  return 0;
#endif
}

std::atomic<int>& chosen() {
  static std::atomic<int> width{widest()};
  return width;
}

}  // namespace

namespace detail {

template <int kLooks>
BlockLoop blockLoop() {
  switch (chosen().load(std::memory_order_relaxed)) {
#if ZQ_ESCAPE_WIDE
    case 64:
      return escapeBlock64<kLooks>;
    case 32:
      return escapeBlock32<kLooks>;
#endif
#if defined(__SSE2__)
    case 16:
      return escapeBlock16<kLooks>;
#endif
    default:
      return plainBlock;
  }
}
template BlockLoop blockLoop<1>();
template BlockLoop blockLoop<4>();

}  // namespace detail

namespace seam {

int vectorWidth() { return chosen().load(std::memory_order_relaxed); }

int useVectorWidth(int bytes) {
  const int top = widest();
  const int width = bytes <= 0 ? 0 : bytes >= 64 ? 64 : bytes >= 32 ? 32 : 16;
  return chosen().exchange(width < top ? width : top);
}

}  // namespace seam
}  // namespace zq::escape
