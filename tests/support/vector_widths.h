#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/escape_engine.h"

namespace zq::test {

// Runs `check` once for each vector width of the escaping loop that this
// processor has, and puts the default width back afterwards.
inline void forEachVectorWidth(const std::function<void()>& check) {
  for (const int width : {64, 32, 16}) {
    const int before = escape::useVectorWidth(width);
    if (escape::vectorWidth() == width) {
      SCOPED_TRACE("vector width " + std::to_string(width));
      check();
    }
    escape::useVectorWidth(before);
  }
}

}  // namespace zq::test
