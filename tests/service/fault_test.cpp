// Every service under system faults: a full disk, read-only and unreadable
// files and folders, and (Windows) a file held open by another process. Each
// ends with its defined error callback and loses no data: an existing file is
// not truncated, an installed file is not replaced by a partial one, a moved
// item is not lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "../support/zip_builder.h"
#include "core/json_writer.h"
#include "harness.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

// Gives the text as a JSON string by way of the program's own JSON writer. call() pastes its
// parameters in unchanged, so a text parameter has to pass through here first.
std::string str(std::string_view s) {
  std::string out;
  appendJsonString(out, s);
  return out;
}
// Builds one message as a page would send it. Each parameter must already be JSON text:
// call("UnzipFile", {str("Alpha.zip")}) gives
// {"scope":"api","method":"UnzipFile","params":["Alpha.zip"]}, and booleans go in as bare true or
// false.
std::string call(std::string_view method, std::vector<std::string> params) {
  std::string out = "{\"scope\":\"api\",\"method\":\"" + std::string(method) + "\",\"params\":[";
  for (std::size_t i = 0; i < params.size(); ++i) out += (i ? "," : "") + params[i];
  return out + "]}";
}
std::string writeFile(std::string_view name, std::string_view data, bool binary) {
  return call("WriteFile", {str(name), str(data), binary ? "true" : "false"});
}

// The scripts that the services evaluated after the handshake, sync scripts
// and field assignments left out.
std::vector<std::string> callbacks(const std::vector<std::string>& scripts) {
  std::vector<std::string> out;
  // The first three scripts belong to the handshake that "init" starts, so a change in their
  // number shifts every expected list below. With three scripts or fewer the result is empty.
  for (std::size_t i = 3; i < scripts.size(); ++i) {
    // rfind from position 0 can match only at the start, so this is a prefix test.
    if (scripts[i].rfind("api.data", 0) == 0) continue;
    out.push_back(scripts[i]);
  }
  return out;
}

using Scripts = std::vector<std::string>;

// Takes the direct children only, without their folders. A set makes the comparison independent of
// the order in which the system lists them, and an exact match also reveals leftover temporary
// files.
std::set<std::string> names(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

// Each test prepares files in the application folder, sends messages to the host under a fault,
// then compares both the callbacks and the files on disk. On POSIX the fault is applied in a
// forked child through runInChild(); the Windows tests use run() in this process.
class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    app = appFolder(home.path());
    fs::create_directories(app);
  }

  // The host with the handshake and `texts`, in this process.
  Scripts run(const std::vector<std::string>& texts) {
    // "init" has to come first, because callbacks() counts on the handshake's scripts leading the
    // list.
    std::vector<std::string> all = {"init"};
    all.insert(all.end(), texts.begin(), texts.end());
    RunResult r = runTranscript(all, RunOptions(home.path()));
    EXPECT_EQ(r.exitStatus, 0);
    return callbacks(r.scripts);
  }

#ifndef _WIN32
  // The same in a child process that first applies `condition` (a file size
  // limit, another identity), so the condition never reaches the test itself.
  Scripts runInChild(const std::function<bool()>& condition,
                     const std::vector<std::string>& texts) {
    // The child sends its callbacks back through this pipe, one per line; memory changed after the
    // fork is not shared with the parent.
    int fds[2];
    if (::pipe(fds) != 0) {
      ADD_FAILURE() << "pipe";
      return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      // The child's exit codes tell the failures apart: 3 when the condition could not be applied,
      // 4 when the pipe could not be written, 5 when the transcript ended with a status other than
      // 0. _exit runs no destructors, so the child does not tear down the fixture that the parent
      // still uses.
      if (!condition()) ::_exit(3);
      std::vector<std::string> all = {"init"};
      all.insert(all.end(), texts.begin(), texts.end());
      const RunResult r = runTranscript(all, RunOptions(home.path()));
      std::string out;
      for (const std::string& s : callbacks(r.scripts)) out += s + '\n';
      const char* p = out.data();
      std::size_t left = out.size();
      while (left > 0) {
        // A write to a pipe may take only part of the data, so the loop goes on from where the
        // last one stopped.
        const ssize_t n = ::write(fds[1], p, left);
        if (n <= 0) ::_exit(4);
        p += n;
        left -= static_cast<std::size_t>(n);
      }
      ::_exit(r.exitStatus == 0 ? 0 : 5);
    }
    ::close(fds[1]);
    std::string got;
    char buffer[4096];
    ssize_t n;
    // Reading ends only when no write end of the pipe is open, which is why the parent closed its
    // own copy first; otherwise this loop would wait forever.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
      got.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // The child is waited for only after the pipe is drained. In the other order, output larger
    // than the pipe's capacity would block the child in write while the parent waited for its
    // exit.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WIFEXITED comes first because a child ended by a signal has no exit status to read.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    Scripts out;
    // Cuts the text at each line break, so "a\nb\n" gives "a" and "b". A script that itself held a
    // line break would arrive as two.
    std::size_t start = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (got[i] == '\n') {
        out.push_back(got.substr(start, i - start));
        start = i + 1;
      }
    }
    return out;
  }
#endif

  // GoogleTest builds a new fixture object for each test, so no test sees the files of another.
  ScratchDir home;
  std::string app;  // ends with the separator
};

#ifndef _WIN32

// A full disk, as a write sees it: every write past the limit fails with
// EFBIG (the signal that would end the process is ignored).
bool fullDisk() {
  ::signal(SIGXFSZ, SIG_IGN);
  // The limit is 65536 bytes for each file, not for the disk as a whole: small files still succeed
  // while the 1 MiB ones fail partway. It does not apply to the pipe that carries the results.
  const rlimit limit{64 * 1024, 64 * 1024};
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

TEST_F(Faults, FullDiskFailsEachWriteAndKeepsWhatWasThere) {
  const std::string big(1 << 20, 'x');
  writeBytes(app + "keep.txt", "old content");
  writeBytes(app + "keep.bin", "old bytes");
  std::string payload;  // base64 of 768 KiB of "x"
  // Four base64 characters carry three bytes, so the pieces join without padding: 262144 rounds
  // give 786432 bytes, well past the 65536 allowed.
  for (int i = 0; i < (1 << 18); ++i) payload += "eHh4";
  // Written by the parent, which has no size limit. The small entry comes first, so that
  // extraction has already succeeded once when the big one fails.
  writeBytes(app + "Alpha.zip",
             ZipBuilder().file("demo/small.txt", "small").file("demo/big.bin", big).build());
  fs::create_directories(app + "Alpha");
  writeBytes(app + "Alpha/old.txt", "installed before");

  const Scripts got =
      runInChild(fullDisk, {
                               writeFile("keep.txt", big, false),
                               writeFile("keep.bin", "data:;base64," + payload, true),
                               call("UnzipFile", {str("Alpha.zip")}),
                           });
  // A failed service must not stop the host: each message still gets its own start and error
  // callback, in the order sent.
  EXPECT_EQ(got,
            (Scripts{"api.writeFileStart()", "api.writeFileOnError()", "api.writeFileStart()",
                     "api.writeFileOnError()", "api.unzipFileStart()", "api.unzipFileOnError()"}));
  EXPECT_EQ(readBytes(app + "keep.txt"), "old content");
  EXPECT_EQ(readBytes(app + "keep.bin"), "old bytes");
  // The entry before the failure stays; the failed one leaves no partial
  // file, and the package folder holds nothing else (no staging files).
  EXPECT_EQ(readBytes(app + "Alpha/small.txt"), "small");
  EXPECT_EQ(names(app + "Alpha"), (std::set<std::string>{"old.txt", "small.txt"}));
  EXPECT_EQ(names(app), (std::set<std::string>{"Alpha", "Alpha.zip", "keep.bin", "keep.txt"}));
}

// A rename cannot cross file systems, so this move has to copy the data, and the copy runs into
// the size limit. The source may go only once the copy is complete.
TEST_F(Faults, FullDiskOnAMoveToAnotherVolumeKeepsTheSource) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no second file system (/dev/shm) here";
  ScratchDir target;
  const std::string source = "/dev/shm/zq-fault-" + std::to_string(::getpid()) + ".bin";
  writeBytes(source, std::string(1 << 20, 'm'));
  struct stat a {
  }, b{};
  // Equal device numbers mean one file system, where a plain rename would succeed without writing
  // any data and the fault would never occur.
  if (::stat(source.c_str(), &a) != 0 || ::stat(target.path().c_str(), &b) != 0 ||
      a.st_dev == b.st_dev) {
    // The source lies outside the scratch folders, so each way out of the test from here on
    // removes it by hand.
    fs::remove(source);
    GTEST_SKIP() << "/dev/shm and the temporary folder are one file system here";
  }
  const Scripts got = runInChild(fullDisk, {call("MoveFile", {str(source), str(target.path())})});
  EXPECT_EQ(got, (Scripts{"api.moveFileStart()", "api.moveFileOnError()"}));
  EXPECT_EQ(readBytes(source), std::string(1 << 20, 'm')) << "the moved item is not lost";
  EXPECT_TRUE(names(target.path()).empty()) << "no partial copy";
  fs::remove(source);
}

// Conditions that permission bits make: the child drops root, which would
// pass over every bit, for the unprivileged account.
constexpr uid_t kNobody = 65534;

// An ordinary account is already bound by the permission bits and stays as it is. For root the
// group is changed first, since after setuid the process would no longer have the right to change
// it.
bool unprivileged() {
  if (::geteuid() != 0) return true;
  return ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

// Makes the child's account the owner of the whole tree, so that a refusal comes from the bits a
// test sets and not from files belonging to root. lchown changes a link itself, never its target.
void giveToChild(const std::string& root) {
  if (::geteuid() != 0) return;
  ASSERT_EQ(::chown(root.c_str(), kNobody, kNobody), 0);
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
  }
}

TEST_F(Faults, ReadOnlyAndUnreadableItemsGiveTheErrorCallbacks) {
  fs::create_directories(app + "locked");
  writeBytes(app + "locked/in.txt", "locked content");
  writeBytes(app + "secret.txt", "secret");
  fs::create_directories(app + "sealed");
  writeBytes(app + "Alpha.zip", ZipBuilder().file("demo/in.txt", "new content").build());
  fs::create_directories(app + "Alpha");
  writeBytes(app + "Alpha/in.txt", "installed");
  giveToChild(home.path());
  // Mode 0555 still allows listing and opening, but nothing in the folder can be created, renamed
  // or deleted. The write to locked/in.txt must fail too, although only the folder's bits were
  // changed.
  fs::permissions(app + "locked", fs::perms(0555));
  fs::permissions(app + "secret.txt", fs::perms(0));
  fs::permissions(app + "sealed", fs::perms(0));
  fs::permissions(app + "Alpha", fs::perms(0555));

  const Scripts got = runInChild(
      unprivileged, {
                        writeFile("locked/new.txt", "x", false),
                        writeFile("locked/in.txt", "x", false),
                        call("ReadFile", {str("secret.txt")}),
                        call("ReadDirectory", {str(app + "sealed")}),
                        call("UnzipFile", {str("Alpha.zip")}),
                        call("MoveFile", {str(app + "locked/in.txt"), str(app + "moved")}),
                    });
  // ReadDirectory is the exception in this list: its error arrives without a start callback, and
  // its script ends in a semicolon.
  EXPECT_EQ(got, (Scripts{"api.writeFileStart()", "api.writeFileOnError()",  //
                          "api.writeFileStart()", "api.writeFileOnError()",  //
                          "api.readFileStart()", "api.readFileOnError()",    //
                          "api.readDirectoryOnError();",                     //
                          "api.unzipFileStart()", "api.unzipFileOnError()",  //
                          "api.moveFileStart()", "api.moveFileOnError()"}));
  // The bits are restored before the checks, because without root secret.txt could not be read
  // back and nothing in the closed folders could be deleted.
  fs::permissions(app + "locked", fs::perms(0755));
  fs::permissions(app + "secret.txt", fs::perms(0644));
  fs::permissions(app + "sealed", fs::perms(0755));
  fs::permissions(app + "Alpha", fs::perms(0755));
  EXPECT_EQ(names(app + "locked"), std::set<std::string>{"in.txt"});
  EXPECT_EQ(readBytes(app + "locked/in.txt"), "locked content") << "neither rewritten nor moved";
  EXPECT_EQ(readBytes(app + "secret.txt"), "secret");
  EXPECT_EQ(names(app + "Alpha"), std::set<std::string>{"in.txt"});
  EXPECT_EQ(readBytes(app + "Alpha/in.txt"), "installed");
}

// The folder stays writable here, and POSIX lets a rename replace a read-only file in such a
// folder. The write therefore has to respect the file's own bits, in text and in binary form.
TEST_F(Faults, ReadOnlyFileIsNotReplacedByAWrite) {
  writeBytes(app + "ro.txt", "read-only content");
  giveToChild(home.path());
  fs::permissions(app + "ro.txt", fs::perms(0444));
  const Scripts got = runInChild(unprivileged, {writeFile("ro.txt", "new", false),
                                                writeFile("ro.txt", "data:;base64,bmV3", true)});
  EXPECT_EQ(got, (Scripts{"api.writeFileStart()", "api.writeFileOnError()", "api.writeFileStart()",
                          "api.writeFileOnError()"}));
  EXPECT_EQ(readBytes(app + "ro.txt"), "read-only content");
}

#else  // _WIN32

// A handle without any sharing, as another process holding the file would
// have it; closed at the end of the scope.
class Held {
 public:
  explicit Held(const std::string& path) {
    // Each byte becomes one wide character, so the path has to be ASCII.
    const std::wstring wide(path.begin(), path.end());
    // Share mode 0 makes every other open of the file fail while the handle lives, even from this
    // same process, so no second process is needed. OPEN_EXISTING never creates the file, so a
    // wrong path shows in ok().
    h_ = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~Held() {
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
  }
  // A copy would close the same handle twice.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

TEST_F(Faults, FileHeldOpenGivesTheErrorCallbacksAndStaysWhole) {
  writeBytes(app + "held.txt", "held content");
  writeBytes(app + "Alpha.zip", ZipBuilder().file("demo/in.txt", "new content").build());
  fs::create_directories(app + "Alpha");
  writeBytes(app + "Alpha\\in.txt", "installed");
  ScratchDir elsewhere;
  Scripts got;
  {
    // The inner scope closes both handles before the checks, since readBytes would be refused as
    // well while they are open.
    Held a(app + "held.txt");
    Held b(app + "Alpha\\in.txt");
    // Without both handles the services would simply succeed, so the test stops here.
    ASSERT_TRUE(a.ok() && b.ok());
    got = run({call("ReadFile", {str("held.txt")}), writeFile("held.txt", "new", false),
               call("UnzipFile", {str("Alpha.zip")}),
               call("MoveFile", {str(app + "held.txt"), str(elsewhere.path())})});
  }
  EXPECT_EQ(got, (Scripts{"api.readFileStart()", "api.readFileOnError()",    //
                          "api.writeFileStart()", "api.writeFileOnError()",  //
                          "api.unzipFileStart()", "api.unzipFileOnError()",  //
                          "api.moveFileStart()", "api.moveFileOnError()"}));
  EXPECT_EQ(readBytes(app + "held.txt"), "held content");
  EXPECT_TRUE(names(elsewhere.path()).empty()) << "nothing half-moved";
  EXPECT_EQ(readBytes(app + "Alpha\\in.txt"), "installed");
}

TEST_F(Faults, ReadOnlyFileIsNotReplacedByAWrite) {
  writeBytes(app + "ro.txt", "read-only content");
  // The attribute is cleared again at the end of the test, because DeleteFile refuses a read-only
  // file.
  ASSERT_TRUE(::SetFileAttributesW(std::wstring(app.begin(), app.end()).append(L"ro.txt").c_str(),
                                   FILE_ATTRIBUTE_READONLY));
  const Scripts got = run({writeFile("ro.txt", "new", false)});
  EXPECT_EQ(got, (Scripts{"api.writeFileStart()", "api.writeFileOnError()"}));
  EXPECT_EQ(readBytes(app + "ro.txt"), "read-only content");
  ::SetFileAttributesW(std::wstring(app.begin(), app.end()).append(L"ro.txt").c_str(),
                       FILE_ATTRIBUTE_NORMAL);
}

#endif

}  // namespace
}  // namespace zq::test
