#pragma once

#include <cstddef>
#include <memory>

// Memory for the channel's large texts. On the machines this host runs on,
// the first write to fresh memory is many times slower than copying into
// memory already touched, so a text of tens of megabytes should land in a
// buffer that an earlier text has warmed, and fresh memory should at least
// come in huge pages.
namespace zq::gtkchannel {

// Anonymous memory mapped in one piece, aligned for huge pages and with the
// kernel asked for them.
class MappedBlock {
 public:
  // Nothing when the memory cannot be mapped.
  static std::shared_ptr<MappedBlock> create(std::size_t size);
  ~MappedBlock();
  MappedBlock(const MappedBlock&) = delete;
  MappedBlock& operator=(const MappedBlock&) = delete;

  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  MappedBlock(char* data, std::size_t size) : data_(data), size_(size) {}
  char* data_;
  std::size_t size_;
};

// A buffer kept for the next text. It grows only for a text larger than any
// before it, and then without copying what it held: each use overwrites it.
class ReusedBuffer {
 public:
  // Room for at least `size` bytes, or nothing when no memory is left (the
  // buffer is then empty).
  char* reserve(std::size_t size);
  // The block behind the buffer, for a holder that may outlive this use (an
  // engine object that wraps the memory). Empty before the first reserve.
  const std::shared_ptr<MappedBlock>& block() const { return block_; }

 private:
  std::shared_ptr<MappedBlock> block_;
};

}  // namespace zq::gtkchannel
