/*
 * Decodes raw deflate streams with ISA-L. The decoder's position lives in State between calls, so
 * run() can take a stream in pieces; a failure sticks until start() resets it, and a finished
 * stream keeps reporting finished.
 */
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <limits>
#include <string>

#include "core/inflate.h"

namespace zq {

struct Inflater::State {
  inflate_state s;
  bool failed = false;
};

Inflater::Inflater() : state_(std::make_unique<State>()) {
  // A fresh state always starts.
  ignoreFailure(start());
}

Inflater::~Inflater() = default;

Error Inflater::start() {
  isal_inflate_init(&state_->s);
  state_->s.crc_flag = ISAL_DEFLATE;
  state_->failed = false;
  return {};
}

Error Inflater::run(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                    std::size_t outSize, Step& step) {
  step = {};
  if (state_->failed) return Error::make("deflate stream: used after a failure");
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  inflate_state& s = state_->s;
  // Bytes after the stream's end stay unconsumed for the caller.
  if (s.block_state == ISAL_BLOCK_FINISH) {
    step.finished = true;
    return {};
  }
  // The decoder's counters are 32-bit; input beyond the cap is left unconsumed for the next call.
  const auto inCap = static_cast<std::uint32_t>(std::min(inSize, kMax));
  const auto outCap = static_cast<std::uint32_t>(std::min(outSize, kMax));
  s.next_in = const_cast<std::uint8_t*>(in);  // the decoder only reads through it
  s.avail_in = inCap;
  s.next_out = out;
  s.avail_out = outCap;
  const int rc = isal_inflate(&s);
  step.consumed = inCap - s.avail_in;
  step.produced = outCap - s.avail_out;
  // Only negative codes are errors; positive ones, such as running out of input, leave the stream
  // resumable.
  if (rc < 0) {
    state_->failed = true;
    return Error::make("deflate stream: damaged data (code " + std::to_string(rc) + ")");
  }
  step.finished = s.block_state == ISAL_BLOCK_FINISH;
  return {};
}

}  // namespace zq
