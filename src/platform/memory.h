#pragma once

#include "core/block_memory.h"

namespace zq::platform {

// Memory for large reused buffers (scripts of tens of megabytes) that is
// quick to touch the first time: on Linux large blocks are mapped on their
// own and the kernel is asked for huge pages, so that filling a fresh block
// does not take a page fault per 4 KB. Elsewhere it is the heap.
BlockMemory& quickBlockMemory();

// Makes quick memory the memory of this process's text buffers; called
// once, first thing, by the programs that carry large texts.
inline void useQuickMemoryForTexts() { BlockMemory::useForText(quickBlockMemory()); }

}  // namespace zq::platform
