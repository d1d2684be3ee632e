/*
 * Copies an address byte by byte, writing each escaped one as a percent sign and two hex digits: a
 * tab becomes %09.
 */
#include "core/handler_address.h"

namespace zq {

std::string addressForHandler(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    // Unsigned, since a negative char would pass the <= 0x20 test and index kHex out of range.
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f || c == '"') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace zq
