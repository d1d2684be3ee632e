#include "platform/memory.h"

namespace zq::platform {

// Large pages on Windows need a privilege that a desktop program does not
// hold, so the heap it is.
BlockMemory& quickBlockMemory() { return BlockMemory::heap(); }

}  // namespace zq::platform
