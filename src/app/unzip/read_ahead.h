#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/zip_reader.h"

namespace zq::unzip {

// Reads small pieces of an archive from a larger block read ahead: the local
// header and the data of a small entry, and those of the entries after it,
// then cost one read of the file instead of two per entry. Large reads go
// straight to the source. One per thread; the source must not change.
class ReadAheadSource final : public zip::ByteSource {
 public:
  explicit ReadAheadSource(zip::ByteSource& source) : source_(source) {}

  Error readAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t& got) override;
  std::uint64_t size() const override { return source_.size(); }

  // Reads of at most this size are served from the block.
  static constexpr std::size_t kSmallRead = 16 * 1024;
  static constexpr std::size_t kBlock = 64 * 1024;

 private:
  zip::ByteSource& source_;
  std::vector<std::uint8_t> block_;
  std::uint64_t blockOffset_ = 0;
  std::size_t blockSize_ = 0;  // bytes of block_ that hold data
};

}  // namespace zq::unzip
