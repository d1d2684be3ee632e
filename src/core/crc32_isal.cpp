/*
 * Computes the zip CRC-32 through ISA-L, whose 64-bit length takes a span whole.
 */
#include <isa-l/crc.h>

#include "core/crc32.h"

namespace zq {

std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t size) {
  return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), size);
}

}  // namespace zq
