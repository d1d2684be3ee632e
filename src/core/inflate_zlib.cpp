/*
 * Decodes raw deflate streams with zlib, one z_stream serving one stream after another. The
 * constructor cannot return a failed setup, so it records the outcome in ready, which start() and
 * run() check before touching zlib; failed and finished then govern run() until start() clears
 * them.
 */
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <string>

#include "core/inflate.h"

namespace zq {

struct Inflater::State {
  // Zeroed, which selects zlib's default allocator and offers no input when inflateInit2 reads
  // these fields.
  z_stream z{};
  bool ready = false;
  bool failed = false;
  bool finished = false;
};

Inflater::Inflater() : state_(std::make_unique<State>()) {
  // Negative window bits: raw deflate without a zlib wrapper.
  state_->ready = inflateInit2(&state_->z, -MAX_WBITS) == Z_OK;
}

Inflater::~Inflater() {
  if (state_->ready) inflateEnd(&state_->z);
}

Error Inflater::start() {
  if (!state_->ready) return Error::make("deflate stream: decoder could not be set up");
  // The reset keeps the window size and the allocated state, so no new setup is needed per stream.
  if (inflateReset(&state_->z) != Z_OK) return Error::make("deflate stream: reset failed");
  state_->failed = false;
  state_->finished = false;
  return {};
}

Error Inflater::run(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                    std::size_t outSize, Step& step) {
  step = {};
  if (!state_->ready) return Error::make("deflate stream: decoder could not be set up");
  if (state_->failed) return Error::make("deflate stream: used after a failure");
  if (state_->finished) {
    step.finished = true;
    return {};
  }
  constexpr std::size_t kMax = std::numeric_limits<uInt>::max();
  const auto inCap = static_cast<uInt>(std::min(inSize, kMax));
  const auto outCap = static_cast<uInt>(std::min(outSize, kMax));
  z_stream& z = state_->z;
  z.next_in = const_cast<Bytef*>(in);  // zlib only reads through it
  z.avail_in = inCap;
  z.next_out = out;
  z.avail_out = outCap;
  const int rc = inflate(&z, Z_NO_FLUSH);
  // avail_in counts down: 100 bytes offered with 30 left means 70 consumed.
  step.consumed = inCap - z.avail_in;
  step.produced = outCap - z.avail_out;
  if (rc == Z_STREAM_END) {
    state_->finished = true;
    step.finished = true;
    return {};
  }
  // Z_BUF_ERROR means only that no progress was possible; a call with more input or room can
  // continue.
  if (rc == Z_OK || rc == Z_BUF_ERROR) return {};
  state_->failed = true;
  std::string why = z.msg ? z.msg : "code " + std::to_string(rc);
  return Error::make("deflate stream: damaged data (" + why + ")");
}

}  // namespace zq
