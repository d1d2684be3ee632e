#pragma once

#include <cstddef>

// The first write to fresh memory takes a page fault per page, and on some
// machines (virtual ones above all) each fault costs microseconds. While the
// owner of a fresh large block fills it from its start, a helper thread fills
// in the block's pages from its end, so that two processors share the faults.
// The helper only asks the kernel to fill in pages; it never writes or reads
// the block's bytes.
namespace zq::platform {

// Starts filling in the pages of [begin, begin + length) from its end, in
// place of any range the helper was filling before.
void prefaultFromEnd(char* begin, std::size_t length);

// Makes the helper leave [begin, begin + length) alone: it returns once the
// helper touches nothing in it any more. Call before unmapping or moving the
// memory.
void stopPrefault(char* begin, std::size_t length);

}  // namespace zq::platform
