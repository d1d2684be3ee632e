#pragma once

#include <sys/types.h>

#include <string>

// Opening a path below a folder descriptor without following any symbolic
// link, for the POSIX implementation and its tests only.
namespace zq::posix {

// Opens `relative` ("/"-separated, no ".." elements, "" for the folder
// itself) below the folder `dirFd` with `flags` (and `mode` for a new file),
// O_CLOEXEC added. Any symbolic link on the way, the last element included,
// fails with ELOOP; a path that would climb out fails with EXDEV. The
// kernel resolves the whole path at once (openat2) where it can; where it
// cannot (ENOSYS), each element is opened in turn with O_NOFOLLOW. Returns
// the descriptor, or -1 with errno set.
int openBelow(int dirFd, const std::string& relative, int flags, mode_t mode = 0);

// Makes openBelow walk element by element even where the kernel could do the
// resolution, so that tests can run the same cases over both ways.
void forceElementWalk(bool on);

}  // namespace zq::posix
