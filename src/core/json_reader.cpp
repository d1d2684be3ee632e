/*
 * Checks JSON by moving one cursor over the text, without building a tree. skipValue looks at the
 * next character and calls the string, number or literal reader, or itself for nested containers;
 * the reads share pos_ and stop at the first error. readString returns a body that may still hold
 * escapes, and decodeString turns such a body into its value, relying on the checks readString has
 * made. A failed read can leave the cursor part-way through a value.
 */
#include "core/json_reader.h"

#include "core/utf8_sequence.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zq::json {
namespace {

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// First byte in [p, end) that ends a run of plain string body: '"', '\\', a
// control character or a non-ASCII byte (which needs a UTF-8 check).
const unsigned char* findStringSpecial(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  auto special = [&](__m128i v) {
    // Signed comparison: below 0x20 and at or above 0x80 in one step.
    return _mm_or_si128(_mm_cmplt_epi8(v, space),
                        _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
  };
  // Tests 64 bytes per turn with a single branch. A hit merely ends this loop; the 16-byte loop
  // below then finds the exact byte.
  while (end - p >= 64) {
    const __m128i a = special(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    const __m128i b = special(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
    const __m128i c = special(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
    const __m128i d = special(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) break;
    p += 64;
  }
  while (end - p >= 16) {
    const int mask =
        _mm_movemask_epi8(special(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    // Bit k of the mask stands for byte k, so the lowest set bit is the first special byte: a mask
    // of 0x0008 gives p + 3.
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '"' && *p != '\\' && *p >= 0x20 && *p < 0x80) ++p;
  return p;
}

}  // namespace

// Keeps pointers into the caller's text, which must outlive the reader and the views it returns.
// The bytes are held as unsigned so that comparisons with 0x20 and 0x80 work for non-ASCII bytes.
Reader::Reader(std::string_view text)
    : pos_(reinterpret_cast<const unsigned char*>(text.data())), end_(pos_ + text.size()) {}

void Reader::skipSpace() {
  while (pos_ < end_ && isSpace(*pos_)) ++pos_;
}

// A NUL byte in the text gives the same result as the end of the text; atEnd tells the two apart.
char Reader::peek() {
  skipSpace();
  return pos_ < end_ ? static_cast<char>(*pos_) : '\0';
}

bool Reader::consume(char c) {
  skipSpace();
  if (pos_ < end_ && *pos_ == static_cast<unsigned char>(c)) {
    ++pos_;
    return true;
  }
  return false;
}

bool Reader::consumeLiteral(std::string_view word) {
  skipSpace();
  // Comparing the lengths first keeps the view built below within the text.
  if (static_cast<std::size_t>(end_ - pos_) < word.size()) return false;
  if (std::string_view(reinterpret_cast<const char*>(pos_), word.size()) != word) return false;
  pos_ += word.size();
  return true;
}

bool Reader::atEnd() {
  skipSpace();
  return pos_ == end_;
}

bool Reader::readString(std::string_view& raw, bool& hasEscapes) {
  if (!consume('"')) return false;
  const unsigned char* const start = pos_;
  const unsigned char* p = pos_;
  hasEscapes = false;
  for (;;) {
    p = findStringSpecial(p, end_);
    // The text ended before a closing quote.
    if (p == end_) return false;
    const unsigned char c = *p;
    if (c == '"') break;
    if (c == '\\') {
      hasEscapes = true;
      // A backslash as the last byte has no p[1] to look at.
      if (end_ - p < 2) return false;
      switch (p[1]) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          p += 2;
          break;
        case 'u':
          // The backslash, the u and four hex digits make six bytes, which must all lie before
          // end_.
          if (end_ - p < 6) return false;
          for (int i = 2; i < 6; ++i) {
            if (hexValue(p[i]) < 0) return false;
          }
          p += 6;
          break;
        default:
          return false;
      }
    } else if (c < 0x20) {
      return false;
    } else {
      char32_t cp;
      const std::size_t n = utf8::sequenceLength(p, end_, cp);
      if (n == 0) return false;
      p += n;
    }
  }
  raw = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
  pos_ = p + 1;
  return true;
}

bool Reader::readNumber(std::string_view& raw) {
  skipSpace();
  const unsigned char* p = pos_;
  if (p < end_ && *p == '-') ++p;
  if (p == end_ || !isDigit(*p)) return false;
  // A leading zero ends the integer part: for 012 the number read is 0, and 12 is left for the
  // next read.
  if (*p == '0') {
    ++p;
  } else {
    while (p < end_ && isDigit(*p)) ++p;
  }
  if (p < end_ && *p == '.') {
    ++p;
    if (p == end_ || !isDigit(*p)) return false;
    while (p < end_ && isDigit(*p)) ++p;
  }
  if (p < end_ && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end_ && (*p == '+' || *p == '-')) ++p;
    if (p == end_ || !isDigit(*p)) return false;
    while (p < end_ && isDigit(*p)) ++p;
  }
  // Past the white space, pos_ moves only here, so a refused number leaves the cursor on its first
  // character.
  raw = std::string_view(reinterpret_cast<const char*>(pos_), static_cast<std::size_t>(p - pos_));
  pos_ = p;
  return true;
}

bool Reader::skipValue(int depth) {
  std::string_view raw;
  bool escapes = false;
  switch (peek()) {
    case '"':
      return readString(raw, escapes);
    case 't':
      return consumeLiteral("true");
    case 'f':
      return consumeLiteral("false");
    case 'n':
      return consumeLiteral("null");
    case '[':
      // Counting from depth 0, 512 nested containers pass and the 513th is refused.
      if (depth >= kMaxDepth) return false;
      consume('[');
      if (consume(']')) return true;
      do {
        // A value must follow each comma, so [1,] fails: the inner call hands the ] to readNumber,
        // which refuses it.
        if (!skipValue(depth + 1)) return false;
      } while (consume(','));
      return consume(']');
    case '{':
      if (depth >= kMaxDepth) return false;
      consume('{');
      if (consume('}')) return true;
      do {
        if (!readString(raw, escapes) || !consume(':') || !skipValue(depth + 1)) return false;
      } while (consume(','));
      return consume('}');
    // The '\0' that peek gives at the end of the text also lands here and is refused as a number.
    default:
      return readNumber(raw);
  }
}

void decodeString(std::string_view raw, std::string& out) {
  out.clear();
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t slash = raw.find('\\', i);
    if (slash == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    out.append(raw.substr(i, slash - i));
    // An accepted body never ends in a lone backslash, so this index is in range.
    const char kind = raw[slash + 1];
    i = slash + 2;
    switch (kind) {
      case 'b':
        out.push_back('\b');
        continue;
      case 'f':
        out.push_back('\f');
        continue;
      case 'n':
        out.push_back('\n');
        continue;
      case 'r':
        out.push_back('\r');
        continue;
      case 't':
        out.push_back('\t');
        continue;
      case 'u':
        break;
      // The quote, the backslash and the slash stand for themselves.
      default:
        out.push_back(kind);
        continue;
    }
    auto hex4 = [&](std::size_t at) {
      char32_t v = 0;
      for (std::size_t k = 0; k < 4; ++k) {
        v = v * 16 + static_cast<char32_t>(hexValue(static_cast<unsigned char>(raw[at + k])));
      }
      return v;
    };
    char32_t cp = hex4(i);
    i += 4;
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 <= raw.size() && raw[i] == '\\' &&
        raw[i + 1] == 'u') {
      const char32_t low = hex4(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 6;
      }
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = utf8::kReplacement;
    char buf[4];
    out.append(buf, utf8::encode(cp, buf));
  }
}

}  // namespace zq::json
