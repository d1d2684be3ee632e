/*
 * Finds the home directory of the effective user in the account database, not in the environment.
 */
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/account.h"
#include "platform/posix/errno_error.h"

namespace zq::platform {

Error lookupHomeDirectory(std::string& home) {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
  uid_t uid = geteuid();
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    int rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    // getpwuid_r returns its error code instead of setting errno. ERANGE means the strings did not
    // fit, so the buffer doubles: 16384 bytes grow in six steps to 1048576, where a further ERANGE
    // is returned as a failure.
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0) return posix::errnoError(rc, "account lookup");
    if (found == nullptr || found->pw_dir == nullptr) {
      return Error::system(ENOENT, "account lookup: no entry for user " + std::to_string(uid),
                           true);
    }
    home = found->pw_dir;
    return {};
  }
}

}  // namespace zq::platform
