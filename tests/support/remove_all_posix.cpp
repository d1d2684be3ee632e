/*
 * Deletes a path and everything below it, depth first, and returns the first error it meets,
 * leaving what is not yet removed. An entry that has already vanished counts as removed.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/nul_check.h"
#include "platform/posix/descriptors.h"
#include "platform/posix/errno_error.h"
#include "remove_all.h"

namespace zq::test {
namespace {

using posix::Dir;
using posix::lastErrno;

bool isDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

Error removeTree(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself; stat would report a linked folder as a folder, and the walk
  // would empty its target.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return lastErrno(path);
  }
  if (!S_ISDIR(st.st_mode)) {
    // Files, links and everything else: the entry itself goes, a link's
    // target stays.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return lastErrno(path);
    return {};
  }
  // A folder without write or search permission cannot be emptied.
  if ((st.st_mode & 0700) != 0700) ::chmod(path.c_str(), (st.st_mode & 07777) | 0700);
  std::vector<std::string> names;
  {
    // Names are collected first and the folder is closed before recursing, so deep trees hold no
    // chain of open descriptors.
    Dir dir(::opendir(path.c_str()));
    if (!dir) return lastErrno(path);
    errno = 0;
    while (const dirent* e = ::readdir(dir.get())) {
      if (!isDotEntry(e->d_name)) names.emplace_back(e->d_name);
      // readdir returns null both at the end and on failure; only a cleared errno tells them
      // apart.
      errno = 0;
    }
    if (errno != 0) return lastErrno(path);
  }
  for (const std::string& name : names) {
    if (Error e = removeTree(path + "/" + name)) return e;
  }
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return lastErrno(path);
  return {};
}

}  // namespace

Error removeAll(const std::string& path) {
  if (Error e = refuseNul(path)) return e;
  if (path.empty()) return {};
  return removeTree(path);
}

}  // namespace zq::test
