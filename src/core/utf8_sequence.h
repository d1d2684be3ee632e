#pragma once

#include <cstddef>

// The one UTF-8 sequence rule shared by the text codecs, the JSON writer and
// the call-message reader.
namespace zq::utf8 {

// Length (1 to 4) of the valid UTF-8 sequence that starts at `p`, storing its
// code point in `cp`; 0 when the byte at `p` starts no valid sequence (a
// continuation byte, an overlong form, a truncated sequence, a value above
// U+10FFFF or, unless `allowSurrogates`, an encoded surrogate D800-DFFF).
// Requires p < end.
inline std::size_t sequenceLength(const unsigned char* p, const unsigned char* end, char32_t& cp,
                                  bool allowSurrogates = false) {
  const unsigned c = p[0];
  const std::size_t avail = static_cast<std::size_t>(end - p);
  auto cont = [&](std::size_t i) { return i < avail && (p[i] & 0xC0u) == 0x80u; };
  if (c < 0x80u) {
    cp = c;
    return 1;
  }
  if (c < 0xC2u) return 0;  // continuation byte or overlong two-byte lead
  if (c < 0xE0u) {
    if (!cont(1)) return 0;
    cp = ((c & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    return 2;
  }
  if (c < 0xF0u) {
    if (!cont(1) || !cont(2)) return 0;
    const unsigned c1 = p[1];
    if (c == 0xE0u && c1 < 0xA0u) return 0;  // overlong
    if (c == 0xEDu && c1 >= 0xA0u && !allowSurrogates) return 0;
    cp = ((c & 0x0Fu) << 12) | ((c1 & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    return 3;
  }
  if (c < 0xF5u) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    const unsigned c1 = p[1];
    if (c == 0xF0u && c1 < 0x90u) return 0;   // overlong
    if (c == 0xF4u && c1 >= 0x90u) return 0;  // above U+10FFFF
    cp = ((c & 0x07u) << 18) | ((c1 & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    return 4;
  }
  return 0;
}

// Writes `cp` (at most U+10FFFF, surrogates included) as UTF-8 at `out` and
// returns the number of bytes written.
inline std::size_t encode(char32_t cp, char* out) {
  if (cp < 0x80u) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800u) {
    out[0] = static_cast<char>(0xC0u | (cp >> 6));
    out[1] = static_cast<char>(0x80u | (cp & 0x3Fu));
    return 2;
  }
  if (cp < 0x10000u) {
    out[0] = static_cast<char>(0xE0u | (cp >> 12));
    out[1] = static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu));
    out[2] = static_cast<char>(0x80u | (cp & 0x3Fu));
    return 3;
  }
  out[0] = static_cast<char>(0xF0u | (cp >> 18));
  out[1] = static_cast<char>(0x80u | ((cp >> 12) & 0x3Fu));
  out[2] = static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu));
  out[3] = static_cast<char>(0x80u | (cp & 0x3Fu));
  return 4;
}

inline constexpr char32_t kReplacement = 0xFFFD;

}  // namespace zq::utf8
