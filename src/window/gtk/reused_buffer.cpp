#include "window/gtk/reused_buffer.h"

#include "platform/posix/huge_pages.h"

namespace zq::gtkchannel {

namespace {

constexpr std::size_t kMinimum = std::size_t{64} << 10;

}  // namespace

std::shared_ptr<MappedBlock> MappedBlock::create(std::size_t size) {
  char* data = platform::mapBlock(size);
  if (data == nullptr) return nullptr;
  return std::shared_ptr<MappedBlock>(new MappedBlock(data, platform::blockLength(size)));
}

MappedBlock::~MappedBlock() { platform::unmapBlock(data_, size_); }

char* ReusedBuffer::reserve(std::size_t size) {
  if (block_ && block_->size() >= size) return block_->data();
  // Room to spare costs nothing until it is written, and it saves growing
  // again for a text only a little larger.
  std::size_t want = size < kMinimum ? kMinimum : size;
  if (block_ && want < block_->size() * 2) want = block_->size() * 2;
  block_.reset();
  block_ = MappedBlock::create(want);
  if (!block_ && want > size) block_ = MappedBlock::create(size);
  return block_ ? block_->data() : nullptr;
}

}  // namespace zq::gtkchannel
