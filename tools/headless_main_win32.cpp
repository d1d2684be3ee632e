// The headless runner's program on Windows: its arguments come from the
// UTF-16 command line, so paths may hold any character, and its output is
// written as bytes (no CRLF), as on Linux. Transcripts only.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/memory.h"
#include "platform/win32/command_line.h"
#include "tools/headless_runner.h"

int main() {
  zq::platform::useQuickMemoryForTexts();
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return zq::runHeadless(zq::win32::commandLineArguments(), {});
}
