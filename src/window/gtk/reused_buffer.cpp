#include "window/gtk/reused_buffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace zq::gtkchannel {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kMinimum = std::size_t{64} << 10;

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

void adviseHugePages(void* data, std::size_t size) {
  auto begin = reinterpret_cast<std::uintptr_t>(data);
  std::uintptr_t first = roundUp(begin, kHugePage);
  std::uintptr_t last = (begin + size) / kHugePage * kHugePage;
  if (last > first)
    ::madvise(reinterpret_cast<void*>(first), static_cast<std::size_t>(last - first),
              MADV_HUGEPAGE);
}

std::shared_ptr<MappedBlock> MappedBlock::create(std::size_t size) {
  if (size == 0 || size > (std::size_t{1} << 46)) return nullptr;
  if (size < kHugePage) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    return std::shared_ptr<MappedBlock>(new MappedBlock(static_cast<char*>(p), size));
  }
  // Map a huge page more than asked and give back the ends, so that the
  // block starts on a huge-page boundary.
  size = roundUp(size, kHugePage);
  std::size_t mapped = size + kHugePage;
  void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto base = reinterpret_cast<std::uintptr_t>(p);
  std::uintptr_t start = roundUp(base, kHugePage);
  if (start > base) ::munmap(p, start - base);
  std::uintptr_t tail = start + size;
  if (base + mapped > tail) ::munmap(reinterpret_cast<void*>(tail), base + mapped - tail);
  auto* data = reinterpret_cast<char*>(start);
  ::madvise(data, size, MADV_HUGEPAGE);
  return std::shared_ptr<MappedBlock>(new MappedBlock(data, size));
}

MappedBlock::~MappedBlock() { ::munmap(data_, size_); }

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
