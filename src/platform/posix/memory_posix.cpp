#include "platform/memory.h"
#include "platform/posix/huge_pages.h"
#include "platform/posix/prefault.h"

namespace zq::platform {
namespace {

// Large blocks are mapped on their own with huge pages, and a helper thread
// fills in their fresh pages from the end while the owner writes them from
// the start; small ones come from the heap.
class MappedMemory final : public BlockMemory {
 public:
  char* allocate(std::size_t size) override {
    if (size < kLarge) return BlockMemory::heap().allocate(size);
    char* block = mapBlock(size);
    if (block) prefaultFromEnd(block, blockLength(size));
    return block;
  }

  void release(char* block, std::size_t size) override {
    if (size < kLarge) {
      BlockMemory::heap().release(block, size);
    } else {
      stopPrefault(block, blockLength(size));
      unmapBlock(block, size);
    }
  }

  // A mapped block moves or extends its pages instead of being copied.
  char* grow(char* block, std::size_t size, std::size_t used, std::size_t larger) override {
    if (size >= kLarge) {
      const std::size_t length = blockLength(size);
      stopPrefault(block, length);
      if (char* grown = growBlock(block, size, larger)) {
        const std::size_t longer = blockLength(larger);
        if (longer > length) prefaultFromEnd(grown + length, longer - length);
        return grown;
      }
    }
    return BlockMemory::grow(block, size, used, larger);
  }

 private:
  static constexpr std::size_t kLarge = std::size_t{4} << 20;
};

}  // namespace

BlockMemory& quickBlockMemory() {
  // Never destroyed: buffers in static storage give their blocks back while
  // the process exits.
  static MappedMemory* const memory = new MappedMemory;
  return *memory;
}

}  // namespace zq::platform
