#include "platform/posix/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace zq::platform {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Larger sizes are refused outright (they could only come from a broken
// length, and rounding them up could overflow).
constexpr std::size_t kLargest = std::size_t{1} << 46;

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

std::size_t blockLength(std::size_t size) {
  return size < kHugePage ? size : roundUp(size, kHugePage);
}

char* mapBlock(std::size_t size) {
  if (size == 0 || size > kLargest) return nullptr;
  const std::size_t length = blockLength(size);
  if (length < kHugePage) {
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
  }
  // Map a huge page more than asked and give back the ends, so that the
  // block starts on a huge-page boundary.
  const std::size_t mapped = length + kHugePage;
  void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const auto base = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t start = roundUp(base, kHugePage);
  if (start > base) ::munmap(p, start - base);
  const std::uintptr_t tail = start + length;
  if (base + mapped > tail) ::munmap(reinterpret_cast<void*>(tail), base + mapped - tail);
  auto* data = reinterpret_cast<char*>(start);
  ::madvise(data, length, MADV_HUGEPAGE);
  return data;
}

void unmapBlock(char* block, std::size_t size) { ::munmap(block, blockLength(size)); }

char* growBlock(char* block, std::size_t size, std::size_t larger) {
  const std::size_t length = blockLength(size);
  const std::size_t longer = blockLength(larger);
  if (longer <= length) return block;
  if (length < kHugePage || larger > kLargest) return nullptr;
  // The mapping keeps its request for huge pages when it grows or moves.
  // In place when the addresses behind the block are free.
  if (::mremap(block, length, longer, 0) != MAP_FAILED) return block;
  // Else onto a huge-page boundary elsewhere, so that the huge pages
  // already filled move whole and the new ones can be huge too.
  char* target = mapBlock(larger);
  if (target == nullptr) return nullptr;
  if (::mremap(block, length, longer, MREMAP_MAYMOVE | MREMAP_FIXED, target) == MAP_FAILED) {
    unmapBlock(target, larger);
    return nullptr;
  }
  return target;
}

}  // namespace zq::platform
