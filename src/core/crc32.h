#pragma once

#include <cstddef>
#include <cstdint>

namespace zq {

// CRC-32 of the zip format (reflected, polynomial 0xEDB88320). Start with 0 and
// feed the running value back in: crc32Update(crc32Update(0, a), b) is the
// CRC-32 of a followed by b.
std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace zq
