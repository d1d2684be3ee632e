#include <zlib.h>

#include <algorithm>

#include "core/crc32.h"

namespace zq {

std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t size) {
  // zlib takes 32-bit lengths; feed larger spans piece by piece.
  auto* p = static_cast<const Bytef*>(data);
  uLong value = crc;
  while (size > 0) {
    const std::size_t n = std::min<std::size_t>(size, 1u << 30);
    value = crc32(value, p, static_cast<uInt>(n));
    p += n;
    size -= n;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace zq
