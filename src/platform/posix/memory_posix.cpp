#include "platform/memory.h"
#include "platform/posix/huge_pages.h"

namespace zq::platform {
namespace {

// Large blocks are mapped on their own with huge pages; small ones come from
// the heap.
class MappedMemory final : public BlockMemory {
 public:
  char* allocate(std::size_t size) override {
    return size < kLarge ? BlockMemory::heap().allocate(size) : mapBlock(size);
  }

  void release(char* block, std::size_t size) override {
    if (size < kLarge) {
      BlockMemory::heap().release(block, size);
    } else {
      unmapBlock(block, size);
    }
  }

  // A mapped block moves or extends its pages instead of being copied.
  char* grow(char* block, std::size_t size, std::size_t used, std::size_t larger) override {
    if (size >= kLarge) {
      if (char* grown = growBlock(block, size, larger)) return grown;
    }
    return BlockMemory::grow(block, size, used, larger);
  }

 private:
  static constexpr std::size_t kLarge = std::size_t{4} << 20;
};

}  // namespace

BlockMemory& quickBlockMemory() {
  static MappedMemory memory;
  return memory;
}

}  // namespace zq::platform
