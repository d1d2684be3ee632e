#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "core/nul_check.h"
#include "platform/posix/errno_error.h"
#include "platform/process.h"

extern char** environ;

namespace zq::platform {
namespace {

using posix::errnoError;

bool isRunnableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program's path: a name with a "/" as given; otherwise the first
// runnable file of that name in an absolute folder of PATH. Relative and
// empty entries of PATH would mean the current folder and are skipped.
Error findProgram(const std::string& name, std::string& path) {
  if (name.empty()) return Error::system(ENOENT, "empty program name", true);
  if (name.find('/') != std::string::npos) {
    path = name;
    return {};
  }
  const char* var = std::getenv("PATH");
  std::string folders = var != nullptr ? var : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty() || folder[0] != '/') continue;
    std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
    if (isRunnableFile(candidate)) {
      path = candidate;
      return {};
    }
  }
  return Error::system(ENOENT, name + ": not found in PATH", true);
}

// Waits for `pid`, retrying when a signal interrupts the wait.
int waitFor(pid_t pid, int& status) {
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

Error startProgram(const std::string& name, const std::vector<std::string>& args, bool wait) {
  for (const std::string& arg : args) {
    if (Error e = refuseNul(arg, "argument")) return e;
  }
  if (Error e = refuseNul(name, "program name")) return e;
  std::string path;
  if (Error e = findProgram(name, path)) return e;

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return errnoError(rc, name);

  if (!wait) {
    // The host never looks at the program again, but its end must still be
    // collected, or it stays behind as a zombie for the whole run. A waiter
    // of its own does that for exactly this child and leaves every other
    // child (the engine's processes) to its owner.
    try {
      std::thread([pid] {
        int status = 0;
        waitFor(pid, status);
      }).detach();
    } catch (const std::system_error&) {
      // No thread to spare: the program still runs, and its end is collected
      // with the host's own.
    }
    return {};
  }

  int status = 0;
  if (int e = waitFor(pid, status)) return errnoError(e, name);
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return Error::system(WEXITSTATUS(status),
                         name + ": ended with status " + std::to_string(WEXITSTATUS(status)),
                         false);
  }
  if (WIFSIGNALED(status)) {
    return Error::make(name + ": ended by signal " + std::to_string(WTERMSIG(status)));
  }
  return Error::make(name + ": ended abnormally");
}

// The desktop's programs run with the user's rights already: the host is
// never elevated here.
Error startDesktopProgram(const std::string& name, const std::vector<std::string>& args,
                          bool wait) {
  return startProgram(name, args, wait);
}

}  // namespace zq::platform
