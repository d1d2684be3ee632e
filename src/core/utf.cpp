/*
 * Checks UTF-8 text, repairs it, and converts it to and from a form that spells characters above
 * U+FFFF as two three-byte surrogates. The converters walk the bytes with utf8::sequenceLength
 * and, where it gives 0, write U+FFFD and move on by one byte. Both repairs ask isValid first, so
 * their rewriting loops run only on text that fails it. The overloads with a spare string return a
 * view into either the argument or that string, so the result is good only while the one it points
 * into stays alive and unchanged.
 */
#include "core/utf.h"

#include <cstdint>
#include <cstring>

#include "core/utf8_sequence.h"

namespace zq::utf {
namespace {

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void appendUtf8(std::string& out, char32_t cp) {
  char buf[4];
  out.append(buf, utf8::encode(cp, buf));
}

const unsigned char* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Each byte outside a valid sequence as U+FFFD.
std::string replacedBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  const unsigned char* p = bytesOf(text);
  const unsigned char* end = p + text.size();
  while (p < end) {
    char32_t cp;
    const std::size_t n = utf8::sequenceLength(p, end, cp);
    if (n == 0) {
      appendUtf8(out, utf8::kReplacement);
      ++p;
    } else {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    }
  }
  return out;
}

// Surrogate pairs joined, a lone surrogate and each other stray byte as U+FFFD.
std::string joinedSurrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const unsigned char* p = bytesOf(text);
  const unsigned char* end = p + text.size();
  while (p < end) {
    char32_t cp;
    std::size_t n = utf8::sequenceLength(p, end, cp, /*allowSurrogates=*/true);
    if (n == 0) {
      appendUtf8(out, utf8::kReplacement);
      ++p;
      continue;
    }
    // The bound on p + n keeps the precondition of sequenceLength, which reads its first byte
    // unchecked.
    if (isHighSurrogate(cp) && p + n < end) {
      char32_t low;
      std::size_t m = utf8::sequenceLength(p + n, end, low, true);
      if (m != 0 && isLowSurrogate(low)) {
        // Ten bits from each half: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        appendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
        p += n + m;
        continue;
      }
    }
    // A high surrogate without its low half also lands here; only its own bytes are consumed, so
    // whatever follows is read afresh.
    if (isHighSurrogate(cp) || isLowSurrogate(cp)) {
      appendUtf8(out, utf8::kReplacement);
    } else {
      out.append(reinterpret_cast<const char*>(p), n);
    }
    p += n;
  }
  return out;
}

}  // namespace

bool isValid(std::string_view text) {
  const unsigned char* p = bytesOf(text);
  const unsigned char* end = p + text.size();
  while (p < end) {
    // Skip plain ASCII eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      // The mask is the same for each byte, so the machine's byte order does not matter.
      if (word & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p == end) break;
    char32_t cp;
    std::size_t n = utf8::sequenceLength(p, end, cp);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

std::string_view beforeNul(std::string_view text) {
  std::size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

std::string repaired(std::string_view text) {
  return isValid(text) ? std::string(text) : replacedBytes(text);
}

std::string_view repaired(std::string_view text, std::string& spare) {
  if (isValid(text)) return text;
  spare = replacedBytes(text);
  return spare;
}

std::string toSurrogateForm(std::string_view utf8Text) {
  std::string out;
  out.reserve(utf8Text.size());
  const unsigned char* p = bytesOf(utf8Text);
  const unsigned char* end = p + utf8Text.size();
  while (p < end) {
    char32_t cp;
    std::size_t n = utf8::sequenceLength(p, end, cp);
    if (n == 0) {
      appendUtf8(out, utf8::kReplacement);
      ++p;
      continue;
    }
    if (n == 4) {
      // Four bytes mean at least U+10000, so the subtraction cannot wrap: U+1F600 leaves 0xF600,
      // which splits into D83D and DE00.
      appendUtf8(out, 0xD800 + ((cp - 0x10000) >> 10));
      appendUtf8(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out.append(reinterpret_cast<const char*>(p), n);
    }
    p += n;
  }
  return out;
}

std::string fromSurrogateForm(std::string_view text) {
  return isValid(text) ? std::string(text) : joinedSurrogates(text);
}

std::string_view fromSurrogateForm(std::string_view text, std::string& spare) {
  if (isValid(text)) return text;
  spare = joinedSurrogates(text);
  return spare;
}

}  // namespace zq::utf
