#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "core/escape_vector_width.h"

namespace zq::test {

// Runs `escape`, which escapes the same input each time and returns what it
// wrote, once with the plain byte-at-a-time loop and once for each vector
// width of the escaping loop that this processor has; every width must write
// exactly what the plain loop wrote. Returns the plain loop's text for the
// caller's own checks and puts the default width back afterwards.
inline std::string sameAtEveryWidth(const std::function<std::string()>& escape) {
  const int before = escape::seam::useVectorWidth(0);
  const std::string reference = escape();
  for (const int width : {64, 32, 16}) {
    escape::seam::useVectorWidth(width);
    if (escape::seam::vectorWidth() != width) continue;
    const std::string out = escape();
    if (out == reference) continue;
    // Long texts: show where the two part, not the whole of both.
    const auto at = static_cast<std::size_t>(
        std::mismatch(
            out.begin(),
            out.begin() + static_cast<std::ptrdiff_t>(std::min(out.size(), reference.size())),
            reference.begin())
            .first -
        out.begin());
    const std::size_t from = at < 40 ? 0 : at - 40;
    ADD_FAILURE() << "vector width " << width << " differs from the plain loop at byte " << at
                  << " of " << reference.size()
                  << ":\n  vector: " << testing::PrintToString(out.substr(from, 80))
                  << "\n  plain:  " << testing::PrintToString(reference.substr(from, 80));
  }
  escape::seam::useVectorWidth(before);
  return reference;
}

}  // namespace zq::test
