#pragma once

#include <dirent.h>
#include <unistd.h>

#include "platform/unique_handle.h"

// Owners of POSIX descriptors, for the POSIX implementation and the GTK
// window's page channel.
namespace zq::posix {

struct FdTraits {
  using Value = int;
  static constexpr int invalid() { return -1; }
  static void close(int fd) { ::close(fd); }
};
// A file descriptor; a failed open (-1) holds nothing.
using Fd = platform::UniqueHandle<FdTraits>;

struct DirTraits {
  using Value = DIR*;
  static constexpr DIR* invalid() { return nullptr; }
  static void close(DIR* dir) { ::closedir(dir); }
};
// An open folder listing.
using Dir = platform::UniqueHandle<DirTraits>;

}  // namespace zq::posix
