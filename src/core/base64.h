#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"

// Strict base64 (standard alphabet, "=" padding). Carriage returns and line
// feeds are skipped wherever they stand. A final group that lacks only its
// padding is decoded whole; every other fault (a character outside the
// alphabet, "=" too early in a group, text after a padded group, a last group
// of one character) is a failure.
namespace zq::base64 {

// Receives decoded bytes in pieces, in order. A failure stops the decoding and
// is handed back to the caller.
using Sink = std::function<Error(const char* data, std::size_t size)>;

// Decodes `text` through a buffer of `chunkSize` bytes. The sink may already
// have received bytes when a fault further on is found; callers that must not
// keep a partial result discard what they got.
Error decode(std::string_view text, const Sink& sink, std::size_t chunkSize = 1 << 20);

}  // namespace zq::base64
