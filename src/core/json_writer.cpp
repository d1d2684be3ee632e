#include "core/json_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>

#include "core/utf8_sequence.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zq {
namespace {

// How a byte is written when it stands alone: `len` 0 means "copied as is"
// for ASCII; non-ASCII bytes are looked at as part of a UTF-8 sequence.
struct Escape {
  char len = 0;
  char text[7] = {};
};

constexpr std::array<Escape, 128> makeEscapes() {
  std::array<Escape, 128> table{};
  constexpr char hex[] = "0123456789abcdef";
  auto set = [&](unsigned char c, const char* s) {
    Escape e{};
    int n = 0;
    while (s[n] != '\0') {
      e.text[n] = s[n];
      ++n;
    }
    e.len = static_cast<char>(n);
    table[c] = e;
  };
  for (unsigned c = 0; c < 0x20; ++c) {
    const char s[7] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15], '\0'};
    set(static_cast<unsigned char>(c), s);
  }
  set('\n', "\\n");
  set('\r', "\\r");
  set('\t', "\\t");
  set('"', "\\\"");
  set('\\', "\\\\");
  set('<', "\\u003c");
  set('>', "\\u003e");
  set('&', "\\u0026");
  return table;
}

constexpr std::array<Escape, 128> kEscapes = makeEscapes();

// Largest growth of one input byte: a stray byte becomes "\ufffd".
constexpr std::size_t kMaxGrowth = 6;
// Input handled per output reservation; small enough that the reserved tail
// stays in cache while it is written.
constexpr std::size_t kBlock = 4096;
// Room past the reserved worst case for whole-vector stores.
constexpr std::size_t kSlack = 64;

bool needsLook(unsigned char c) { return c >= 0x80 || kEscapes[c].len != 0; }

// Writes the byte (or UTF-8 sequence) at `p`, which needs a look, and
// advances both pointers.
inline void writeSpecial(const unsigned char*& p, const unsigned char* end, char*& dst) {
  const unsigned char c = *p;
  if (c < 0x80) {
    const Escape& e = kEscapes[c];
    std::memcpy(dst, e.text, 6);
    dst += e.len;
    ++p;
    return;
  }
  char32_t cp;
  const std::size_t n = utf8::sequenceLength(p, end, cp);
  if (n == 0) {
    std::memcpy(dst, "\\ufffd", 6);
    dst += 6;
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
// signed comparison), '"' or '&' (0x22 | 4 == 0x26), '<' or '>' (0x3c | 2 ==
// 0x3e), or the backslash.
inline unsigned specialMask(__m128i v) {
  const __m128i lowOrHigh = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
  const __m128i quoteAmp = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(4)), _mm_set1_epi8(0x26));
  const __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8(0x3e));
  const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
  const __m128i any =
      _mm_or_si128(_mm_or_si128(lowOrHigh, quoteAmp), _mm_or_si128(angle, backslash));
  return static_cast<unsigned>(_mm_movemask_epi8(any));
}
#endif

// Escapes input from `p` until it reaches `blockEnd` (a UTF-8 sequence may
// carry it up to three bytes past). `dst` has room for kMaxGrowth bytes per
// input byte plus kSlack.
char* escapeBlock(const unsigned char*& p, const unsigned char* blockEnd, const unsigned char* end,
                  char* dst) {
#if defined(__SSE2__)
  while (blockEnd - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Stored whole; only the part up to the first escape is kept.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
    unsigned mask = specialMask(v);
    unsigned kept = 16;
    // Valid multi-byte characters are already in place: skip past them
    // within this vector until an escape or the vector's end.
    while (mask != 0) {
      const unsigned at = static_cast<unsigned>(__builtin_ctz(mask));
      char32_t cp = 0;
      const std::size_t n = p[at] >= 0x80 ? utf8::sequenceLength(p + at, end, cp) : 0;
      if (n == 0 || cp == 0x2028 || cp == 0x2029) {
        kept = at;
        break;
      }
      const unsigned next = at + static_cast<unsigned>(n);
      if (next >= 16) {
        kept = next;
        break;
      }
      mask &= ~0u << next;
    }
    if (kept > 16) {
      // The character ran past the stored vector.
      std::memcpy(dst + 16, p + 16, kept - 16);
    }
    p += kept;
    dst += kept;
    if (mask != 0 && kept < 16) writeSpecial(p, end, dst);
  }
#endif
  while (p < blockEnd) {
    if (needsLook(*p)) {
      writeSpecial(p, end, dst);
    } else {
      *dst++ = static_cast<char>(*p++);
    }
  }
  return dst;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view bytes) {
  // Growing `out` may move its buffer, so a text that lies inside it is
  // copied first.
  const std::less<const char*> before;
  if (!bytes.empty() && !before(bytes.data(), out.data()) &&
      before(bytes.data(), out.data() + out.capacity())) {
    const std::string copy(bytes);
    appendJsonString(out, copy);
    return;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = p + bytes.size();
  std::size_t pos = out.size();
  // Room for the text without escapes and one block's worst case, so a text
  // with few escapes is written without moving the buffer.
  const std::size_t expected = pos + bytes.size() + 2 + kBlock * kMaxGrowth + kSlack;
  if (out.capacity() < expected) out.reserve(expected);
  out.push_back('"');
  ++pos;
  while (p < end) {
    const std::size_t chunk = std::min<std::size_t>(static_cast<std::size_t>(end - p), kBlock);
    // Only the part beyond the current size is zero-filled, so across blocks
    // this costs about one pass over the output, just ahead of the writes.
    const std::size_t need = pos + chunk * kMaxGrowth + kSlack;
    if (out.size() < need) out.resize(need);
    char* const base = out.data();
    pos = static_cast<std::size_t>(escapeBlock(p, p + chunk, end, base + pos) - base);
  }
  out.resize(pos);
  out.push_back('"');
}

void appendJsonInt(std::string& out, std::int64_t value) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}

}  // namespace zq
