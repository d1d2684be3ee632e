#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/error.h"

namespace zq {

// Streaming decompressor for raw deflate data (zip method 8). One instance can
// decode many streams one after another: call start() before each.
class Inflater {
 public:
  Inflater();
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Begins a new stream.
  Error start();

  struct Step {
    std::size_t consumed = 0;  // bytes taken from `in`
    std::size_t produced = 0;  // bytes written to `out`
    bool finished = false;     // the stream's final block has been fully written out
  };

  // Decodes as much of `in` into `out` as fits. A step that neither consumes
  // nor produces means the decoder needs more input (or more room). Damaged
  // data is a failure; after one, call start() again before further use.
  Error run(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize,
            Step& step);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zq
