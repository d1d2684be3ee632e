#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// The engine's own times, as the page's process of the timing host counts
// them, in a small file that the host makes and both processes map.
namespace zq::e2e {

// The page's side adds each stretch of the engine's work to `total` before
// the message that carries its result goes to the host, when that happens
// while one of its invoke calls is open: the host is inside a page call
// then, waiting for that message. Every invoke text also stands in
// `latestText`. Work that ends while no call is open (the text of a call
// that opens no other, a script that the host started between calls) stays
// out of `total`, so that what the page does as soon as the host has
// answered its call leaves `total` alone until the host has read it. A page
// call's engine time is then the growth of `total` over the call plus
// `latestText` as it stood when the call began; exact, unless the call
// crossed a script that the host sent at the same moment.
struct EngineTimes {
  std::atomic<std::uint64_t> totalMicros;
  std::atomic<std::uint64_t> latestTextMicros;
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "two processes share the counters without a lock");

// Names the file to the page's process.
inline constexpr const char* kEngineTimesVariable = "ZQ_E2E_ENGINE_TIMES";

// Maps the file at `path`, which must hold the counters (`make` first makes
// it, with both at zero); null on failure.
EngineTimes* mapEngineTimes(const std::string& path, bool make);

}  // namespace zq::e2e
