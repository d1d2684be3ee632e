/*
 * Holds the process-wide vector width, detected from the processor on first use and then read or
 * swapped atomically.
 */
#include <atomic>

#include "core/escape_engine.h"

namespace zq::escape {
namespace {

int widest() {
#if ZQ_ESCAPE_WIDE
  // Also when first asked from a static initializer.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw")) return 64;
  if (__builtin_cpu_supports("avx2")) return 32;
#endif
  return 16;
}

std::atomic<int>& chosen() {
  static std::atomic<int> width{widest()};
  return width;
}

}  // namespace

int vectorWidth() { return chosen().load(std::memory_order_relaxed); }

int useVectorWidth(int bytes) {
  const int top = widest();
  // With a top of 64, a request of 48 gives 32 and 0 gives 16.
  const int width = bytes >= top ? top : bytes >= 32 ? 32 : 16;
  return chosen().exchange(width);
}

}  // namespace zq::escape
