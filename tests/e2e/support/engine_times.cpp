/*
 * Opens, sizes and maps the shared counters; a failed step gives null, and the descriptor can be
 * closed because a mapping outlives it.
 */
#include "engine_times.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zq::e2e {

EngineTimes* mapEngineTimes(const std::string& path, bool make) {
  // O_EXCL fails on an existing path, so a made file cannot carry old counts.
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (make ? O_CREAT | O_EXCL : 0), 0600);
  if (fd < 0) return nullptr;
  struct stat info {};
  // Touching a mapped page past the file's end raises SIGBUS, hence the size check.
  bool sized = make ? ::ftruncate(fd, sizeof(EngineTimes)) == 0
                    : ::fstat(fd, &info) == 0 &&
                          static_cast<std::size_t>(info.st_size) >= sizeof(EngineTimes);
  void* memory =
      sized ? ::mmap(nullptr, sizeof(EngineTimes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
            : MAP_FAILED;
  ::close(fd);
  // A new file reads as zeros, which is both counters at zero.
  return memory == MAP_FAILED ? nullptr : static_cast<EngineTimes*>(memory);
}

}  // namespace zq::e2e
