#pragma once

namespace zq {

// What the Linux host's process sets up once, first thing in main, before
// GTK starts: quick memory for the texts of tens of megabytes that a page
// call can carry, an allocator that keeps freed memory for the next large
// text, and drawing without GL where there is no GPU.
void tuneLinuxHostProcess();

}  // namespace zq
