#include "core/js_literal.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/utf8_sequence.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zq {
namespace {

// What each ASCII byte becomes inside the literal: itself, or its escape.
struct Ascii {
  char text[4];
  std::uint8_t size;
};
using AsciiTable = std::array<Ascii, 128>;

constexpr AsciiTable makeTable(char quote) {
  constexpr char hex[] = "0123456789abcdef";
  AsciiTable t{};
  for (int c = 0; c < 128; ++c) {
    Ascii& a = t[c];
    if (c == '\n' || c == '\r' || c == '\t') {
      a = {{'\\', c == '\n' ? 'n' : c == '\r' ? 'r' : 't', 0, 0}, 2};
    } else if (c < 0x20) {
      a = {{'\\', 'x', hex[c >> 4], hex[c & 15]}, 4};
    } else if (c == '\\' || c == quote) {
      a = {{'\\', static_cast<char>(c), 0, 0}, 2};
    } else {
      a = {{static_cast<char>(c), 0, 0, 0}, 1};
    }
  }
  return t;
}

constexpr AsciiTable kSingle = makeTable('\'');
constexpr AsciiTable kDouble = makeTable('"');

// Bit i set when byte i of the block needs a look: a control character,
// non-ASCII, the backslash or the quote.
#if defined(__SSE2__)
constexpr std::size_t kBlock = 16;
unsigned lookMask(const unsigned char* p, unsigned char quote) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Signed compare: bytes from 0x80 up are negative, so below 0x20 too.
  const __m128i low = _mm_cmplt_epi8(x, _mm_set1_epi8(0x20));
  const __m128i bs = _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'));
  const __m128i q = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(quote)));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, _mm_or_si128(bs, q))));
}
#else
constexpr std::size_t kBlock = 8;
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
std::uint64_t hasZeroByte(std::uint64_t v) { return (v - kOnes) & ~v & kHigh; }
// Marks bit 7 of each byte that counts. Borrows only run upwards from a byte
// that counts, so the lowest mark is always a real one (little-endian).
std::uint64_t lookMask(const unsigned char* p, unsigned char quote) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return (((x - kOnes * 0x20) | x) & kHigh) | hasZeroByte(x ^ (kOnes * '\\')) |
         hasZeroByte(x ^ (kOnes * quote));
}
#endif

int firstMarked(std::uint64_t mask) {
#if defined(__SSE2__)
  return std::countr_zero(mask);
#else
  return std::countr_zero(mask) >> 3;
#endif
}

}  // namespace

void appendJsLiteral(std::string& out, std::string_view text, char quote) {
  const auto q = static_cast<unsigned char>(quote);
  const AsciiTable& table = quote == '"' ? kDouble : kSingle;
  out.reserve(out.size() + text.size() + text.size() / 8 + 2);
  out.push_back(quote);

  // The literal is built in a small buffer that stays in cache and is
  // appended in large pieces; each step writes at most kBlock bytes (a whole
  // block is stored, then only its plain part counts) or six (an escape).
  constexpr std::size_t kBuffer = 32768;
  char buf[kBuffer + 32];
  std::size_t n = 0;

  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (n >= kBuffer) {
      out.append(buf, n);
      n = 0;
    }
    if (static_cast<std::size_t>(end - p) >= kBlock) {
      std::memcpy(buf + n, p, kBlock);
      const auto mask = lookMask(p, q);
      if (mask == 0) {
        p += kBlock;
        n += kBlock;
        continue;
      }
      const auto plain = static_cast<std::size_t>(firstMarked(mask));
      p += plain;
      n += plain;
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      const Ascii& a = table[c];
      std::memcpy(buf + n, a.text, 4);
      n += a.size;
      ++p;
      continue;
    }
    char32_t cp;
    const std::size_t len = utf8::sequenceLength(p, end, cp);
    if (len == 0) {
      // A byte outside a valid sequence stands for U+FFFD.
      std::memcpy(buf + n, "\xEF\xBF\xBD", 3);
      n += 3;
      ++p;
    } else if (cp == 0x2028 || cp == 0x2029) {
      // Line and paragraph separators end a line inside a script literal.
      std::memcpy(buf + n, cp == 0x2028 ? "\\u2028" : "\\u2029", 6);
      n += 6;
      p += 3;
    } else {
      std::memcpy(buf + n, p, len);
      n += len;
      p += len;
    }
  }
  out.append(buf, n);
  out.push_back(quote);
}

}  // namespace zq
