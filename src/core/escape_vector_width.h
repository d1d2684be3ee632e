#pragma once

// The escaping loop's vector width, for tests and benchmarks only: the host
// always runs the widest vectors the processor has.
namespace zq::escape::seam {

// The width in bytes of the vectors the escaping loop uses: 64, 32 or 16, or
// 0 for the plain byte-at-a-time loop.
int vectorWidth();

// Sets the width and returns the previous one, so that each loop can be
// checked on a processor that has them all. 0 chooses the plain loop; a
// width the processor lacks gives the widest below it.
int useVectorWidth(int bytes);

}  // namespace zq::escape::seam
