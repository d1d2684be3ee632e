#include "app/unzip/read_ahead.h"

#include <algorithm>
#include <cstring>

namespace zq::unzip {

Error ReadAheadSource::readAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  const bool inBlock = offset >= blockOffset_ && offset - blockOffset_ + n <= blockSize_;
  if (!inBlock) {
    if (n > kSmallRead) return source_.readAt(offset, buffer, n, got);
    if (block_.empty()) block_.resize(kBlock);
    blockSize_ = 0;
    if (Error e = source_.readAt(offset, block_.data(), block_.size(), blockSize_)) return e;
    blockOffset_ = offset;
  }
  // Short only at the end of the source, as a read of the source would be.
  const std::size_t at = static_cast<std::size_t>(offset - blockOffset_);
  got = std::min(n, blockSize_ - std::min(at, blockSize_));
  if (got > 0) std::memcpy(buffer, block_.data() + at, got);
  return {};
}

}  // namespace zq::unzip
