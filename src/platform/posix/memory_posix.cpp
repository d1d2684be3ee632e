#include <sys/mman.h>

#include "platform/memory.h"

namespace zq::platform {
namespace {

class MappedMemory final : public BlockMemory {
 public:
  char* allocate(std::size_t size) override {
    if (size < kLarge) return BlockMemory::heap().allocate(size);
    void* block =
        ::mmap(nullptr, rounded(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    // Only a hint: without huge pages the block works the same, just slower
    // to fill the first time.
    ::madvise(block, rounded(size), MADV_HUGEPAGE);
    return static_cast<char*>(block);
  }

  void release(char* block, std::size_t size) override {
    if (size < kLarge) {
      BlockMemory::heap().release(block, size);
    } else {
      ::munmap(block, rounded(size));
    }
  }

 private:
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  static constexpr std::size_t kLarge = std::size_t{4} << 20;
  static std::size_t rounded(std::size_t size) { return (size + kHugePage - 1) & ~(kHugePage - 1); }
};

}  // namespace

BlockMemory& quickBlockMemory() {
  static MappedMemory memory;
  return memory;
}

}  // namespace zq::platform
