#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/nul_check.h"
#include "core/spare_name.h"
#include "platform/folder_below.h"
#include "platform/posix/descriptors.h"
#include "platform/posix/errno_error.h"
#include "platform/posix/remove_at.h"
#include "platform/posix/resolve_below.h"
#include "platform/posix/write_all.h"
#include "platform/step_observer.h"

namespace zq::platform {

struct FolderBelow::State {
  posix::Fd dir;                  // the folder, as opened once by open()
  std::string folder;             // the folder that the paths it takes were placed below
  std::vector<std::string> base;  // its own elements below that one (makeOwnFolder)
};

struct StagedFileBelow::State {
  FolderBelow* root = nullptr;  // the folder the staging folder was made in
  FolderBelow staging;          // the host's own, held; goes with the file
  PathBelow stagingPath;
  posix::Fd file;    // the new file, in the staging folder
  posix::Fd parent;  // the folder that holds the target, opened below the root
  std::string target;
  std::string name;
  bool replacing = false;  // the target existed at open
  ~State() {
    file.reset();
    staging.close();
    if (root && !stagingPath.isFolderItself()) ignoreFailure(root->removeAll(stagingPath));
  }
};

namespace {

using posix::errnoError;
using posix::Fd;
using posix::lastErrno;
using posix::openBelow;
using posix::removeAt;

constexpr path::Style kStyle = path::Style::Slash;

Error refusal(int code, const std::string& path) {
  return Error::system(
      code,
      path + (code == ELOOP ? ": leads through a link below the folder" : ": not below the folder"),
      false);
}

// The failure for the current errno: ELOOP and EXDEV from openBelow are
// refusals, everything else a failure of the system.
Error belowError(const std::string& path) {
  if (errno == ELOOP || errno == EXDEV) return refusal(errno, path);
  return lastErrno(path);
}

// The part of `path` below the held folder, "/"-separated ("" for the folder
// itself). Which folder `path` was placed below is compared, never where it
// leads: its elements were found inside when it was placed.
Error relativeOf(const FolderBelow::State* state, const PathBelow& path, std::string& rel) {
  rel.clear();
  if (!state || !state->dir) return errnoError(EBADF, "folder not open");
  const std::vector<std::string>& elements = path.elements();
  if (path.folder() != state->folder || elements.size() < state->base.size() ||
      !std::equal(state->base.begin(), state->base.end(), elements.begin())) {
    return refusal(EXDEV, path.text());
  }
  for (std::size_t i = state->base.size(); i < elements.size(); ++i) {
    if (!rel.empty()) rel += '/';
    rel += elements[i];
  }
  return {};
}

// The folder that holds `rel` (opened with `flags`) and the last element.
Error openParent(const FolderBelow::State& state, const std::string& rel, const std::string& path,
                 int flags, Fd& parent, std::string& name) {
  const auto slash = rel.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : rel.substr(0, slash);
  name = slash == std::string::npos ? rel : rel.substr(slash + 1);
  parent.reset(openBelow(state.dir.get(), folder, flags | O_DIRECTORY));
  if (!parent) return belowError(path);
  return {};
}

}  // namespace

FolderBelow::FolderBelow() = default;
FolderBelow::~FolderBelow() = default;
void FolderBelow::close() { state_.reset(); }

Error FolderBelow::open(const std::string& folder) {
  state_.reset();
  if (Error e = refuseNul(folder)) return e;
  // The folder itself may be a link here, and so may the path above it.
  Fd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return lastErrno(folder);
  state_ = std::make_unique<State>();
  state_->dir = std::move(dir);
  state_->folder = path::clean(folder, kStyle);
  return {};
}

Error FolderBelow::makeFolders(const PathBelow& below, unsigned mode) {
  const std::string& path = below.text();
  std::string rel;
  if (Error e = relativeOf(state_.get(), below, rel)) return e;
  // Mostly the folder is there already (an archive's entries share their
  // folders): one resolution answers that.
  {
    Fd whole(openBelow(state_->dir.get(), rel, O_PATH | O_DIRECTORY));
    if (whole) return {};
    if (errno != ENOENT) return belowError(path);
  }
  Fd held;
  int at = state_->dir.get();
  for (std::size_t start = 0; start <= rel.size();) {
    std::size_t slash = rel.find('/', start);
    if (slash == std::string::npos) slash = rel.size();
    const std::string name = rel.substr(start, slash - start);
    start = slash + 1;
    if (name.empty()) continue;
    if (::mkdirat(at, name.c_str(), mode) != 0 && errno != EEXIST && errno != EACCES &&
        errno != EPERM) {
      return lastErrno(path);
    }
    // Whatever stands there now is opened without following a link, so a
    // link put in place of the new folder is refused, not entered.
    Fd next(openBelow(at, name, O_PATH | O_DIRECTORY));
    if (!next) return belowError(path);
    held = std::move(next);
    at = held.get();
  }
  return {};
}

Error FolderBelow::removeAll(const PathBelow& below) {
  const std::string& path = below.text();
  std::string rel;
  if (Error e = relativeOf(state_.get(), below, rel)) return e;
  if (rel.empty()) return errnoError(EBUSY, path + ": the folder itself");
  Fd parent;
  std::string name;
  if (Error e = openParent(*state_, rel, path, O_PATH, parent, name)) {
    return e.isNotFound() ? Error() : e;
  }
  return removeAt(parent.get(), name.c_str(), path);
}

namespace {

// Gives `from` the name `to` (renameat2 `flags`), both resolved below the
// folder. File systems without a flag asked for answer EINVAL.
Error renameBelow(const FolderBelow::State* s, const PathBelow& fromBelow, const PathBelow& toBelow,
                  unsigned flags) {
  const std::string& from = fromBelow.text();
  const std::string& to = toBelow.text();
  std::string relFrom, relTo;
  if (Error e = relativeOf(s, fromBelow, relFrom)) return e;
  if (Error e = relativeOf(s, toBelow, relTo)) return e;
  if (relFrom.empty() || relTo.empty()) return errnoError(EBUSY, to + ": the folder itself");
  Fd fromParent, toParent;
  std::string fromName, toName;
  if (Error e = openParent(*s, relFrom, from, O_PATH, fromParent, fromName)) return e;
  if (Error e = openParent(*s, relTo, to, O_PATH, toParent, toName)) return e;
  if (::renameat2(fromParent.get(), fromName.c_str(), toParent.get(), toName.c_str(), flags) != 0) {
    return lastErrno(to);
  }
  return {};
}

}  // namespace

Error FolderBelow::rename(const PathBelow& from, const PathBelow& to, bool) {
  return renameBelow(state_.get(), from, to, 0);
}

Error FolderBelow::renameIfFree(const PathBelow& from, const PathBelow& to) {
  return renameBelow(state_.get(), from, to, RENAME_NOREPLACE);
}

// Files are renamed by their path here; NewFile::finish closed them.
Error FolderBelow::rename(NewFile& file, const PathBelow& to, bool writeThrough) {
  return rename(file.below(), to, writeThrough);
}

Error FolderBelow::renameIfFree(NewFile& file, const PathBelow& to) {
  return renameIfFree(file.below(), to);
}

Error FolderBelow::syncFileData(NewFile& file) {
  return file.isOpen() ? file.syncData() : syncFileData(file.below());
}

Error FolderBelow::createFile(const PathBelow& below, unsigned mode, NewFile& out) {
  const std::string& path = below.text();
  std::string rel;
  if (Error e = relativeOf(state_.get(), below, rel)) return e;
  if (rel.empty() || below.namesFolder()) return errnoError(EISDIR, path);
  // A name directly in the folder (a staging folder's files) needs no
  // resolution of its own.
  Fd parent;
  std::string name = rel;
  if (rel.find('/') != std::string::npos) {
    if (Error e = openParent(*state_, rel, path, O_PATH, parent, name)) return e;
  }
  const int at = parent ? parent.get() : state_->dir.get();
  // O_EXCL never follows a link: anything by that name fails.
  Fd fd(::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
  if (!fd) return lastErrno(path);
  NativeFile file;
  file.reset(fd.release());
  out.adopt(std::move(file), below);
  return {};
}

Occupant FolderBelow::occupant(const PathBelow& below) {
  const std::string& path = below.text();
  std::string rel;
  if (relativeOf(state_.get(), below, rel) || rel.empty()) return Occupant::kOther;
  Fd parent;
  std::string name;
  if (Error e = openParent(*state_, rel, path, O_PATH, parent, name)) {
    return e.isNotFound() ? Occupant::kNothing : Occupant::kOther;
  }
  struct stat st;
  if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Occupant::kNothing : Occupant::kOther;
  }
  return S_ISREG(st.st_mode) ? Occupant::kFile : Occupant::kOther;
}

Error FolderBelow::openRead(const PathBelow& below, ReadableFile& out) {
  const std::string& path = below.text();
  std::string rel;
  if (Error e = relativeOf(state_.get(), below, rel)) return e;
  if (rel.empty()) return errnoError(EISDIR, path);
  Fd fd(openBelow(state_->dir.get(), rel, O_RDONLY | O_NOCTTY | O_NONBLOCK));
  if (!fd) return belowError(path);
  NativeFile file;
  file.reset(fd.release());
  return out.adopt(std::move(file), path);
}

Error FolderBelow::syncFileData(const PathBelow& below) {
  const std::string& path = below.text();
  std::string rel;
  if (Error e = relativeOf(state_.get(), below, rel)) return e;
  if (rel.empty()) return errnoError(EISDIR, path);
  Fd fd(openBelow(state_->dir.get(), rel, O_RDONLY | O_NOCTTY | O_NONBLOCK));
  if (!fd) return belowError(path);
  if (::fdatasync(fd.get()) != 0) return lastErrno(path);
  return {};
}

Error FolderBelow::syncNames() {
  if (!state_ || !state_->dir) return errnoError(EBADF, "folder not open");
  Fd dir(::openat(state_->dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir || ::fsync(dir.get()) != 0) return lastErrno(state_->folder);
  return {};
}

Error FolderBelow::makeOwnFolder(const PathBelow& below, FolderBelow& made) {
  const std::string& path = below.text();
  made.close();
  std::string rel;
  if (Error e = relativeOf(state_.get(), below, rel)) return e;
  if (rel.empty()) return errnoError(EEXIST, path);
  Fd parent;
  std::string name;
  if (Error e = openParent(*state_, rel, path, O_PATH, parent, name)) return e;
  if (::mkdirat(parent.get(), name.c_str(), 0700) != 0) return lastErrno(path);
  Fd dir(::openat(parent.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return belowError(path);
  auto s = std::make_unique<State>();
  s->dir = std::move(dir);
  s->folder = state_->folder;
  s->base = below.elements();
  made.state_ = std::move(s);
  return {};
}

StagedFileBelow::StagedFileBelow() = default;
StagedFileBelow::~StagedFileBelow() { discard(); }

Error StagedFileBelow::open(FolderBelow& folder, const PathBelow& below, unsigned mode) {
  discard();
  const std::string& target = below.text();
  std::string rel;
  if (Error e = relativeOf(folder.state_.get(), below, rel)) return e;
  if (rel.empty() || below.namesFolder()) return errnoError(EISDIR, target);
  auto s = std::make_unique<State>();
  if (Error e = openParent(*folder.state_, rel, target, O_PATH, s->parent, s->name)) return e;

  // A plain write would fail on a folder or on a file it may not write to;
  // the replacement must fail the same way. An existing file's mode stays.
  struct stat st;
  const bool exists = ::fstatat(s->parent.get(), s->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return lastErrno(target);
  if (exists) {
    if (S_ISLNK(st.st_mode)) return refusal(ELOOP, target);
    if (S_ISDIR(st.st_mode)) return errnoError(EISDIR, target);
    Fd probe(openBelow(s->parent.get(), s->name, O_WRONLY | O_NONBLOCK | O_NOCTTY));
    if (!probe) return belowError(target);
    if (!S_ISREG(st.st_mode)) return errnoError(EINVAL, target + ": not a regular file");
  }

  // Staged in a folder of the host's own directly below the root: a kill
  // leaves nothing beside the target, and the next start sweeps it
  // (stagingFolderName).
  PathBelow stagingPath;
  if (Error e = below.prefix(folder.state_->base.size()).child(stagingFolderName(), stagingPath)) {
    return e;
  }
  if (Error e = folder.makeOwnFolder(stagingPath, s->staging)) return e;
  s->root = &folder;
  s->stagingPath = stagingPath;
  s->file.reset(::openat(s->staging.state_->dir.get(), "new",
                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, exists ? 0600 : mode));
  if (!s->file) return lastErrno(target);
  if (exists && ::fchmod(s->file.get(), st.st_mode & 07777) != 0) return lastErrno(target);
  s->target = target;
  s->replacing = exists;
  state_ = std::move(s);
  return {};
}

Error StagedFileBelow::write(const void* data, std::size_t n) {
  if (!state_ || !state_->file) return errnoError(EBADF, "file not open");
  return posix::writeAll(state_->file.get(), data, n, state_->target);
}

Error StagedFileBelow::commit() {
  if (!state_ || !state_->file) return errnoError(EBADF, "file not open");
  State& s = *state_;
  Error error;
  // A file that replaces another is on the disk before it takes the old
  // one's name, so that a power loss leaves the old content or the new.
  if (s.replacing && ::fdatasync(s.file.get()) != 0) error = lastErrno(s.target);
  // Closed here rather than by the owner, so that a failed close is seen.
  if (::close(s.file.release()) != 0 && !error) error = lastErrno(s.target);
  if (!error) reachedStep("staged");
  // The rename acts on the name in the held folder: a link put at the
  // target meanwhile is replaced itself, never followed.
  if (!error &&
      ::renameat(s.staging.state_->dir.get(), "new", s.parent.get(), s.name.c_str()) != 0) {
    error = lastErrno(s.target);
  }
  if (!error && s.replacing) {
    // The new name is on the disk once the folder is. The file is in place
    // already, so a failure here is no failure of the write (the same
    // contract on every system).
    Fd dir(::openat(s.parent.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
  }
  state_.reset();  // the staging folder goes, with the new file if it is still there
  return error;
}

void StagedFileBelow::discard() { state_.reset(); }

bool isRefusal(const Error& e) { return e && (e.code() == ELOOP || e.code() == EXDEV); }

Error notBelowRefusal(const std::string& path) { return refusal(EXDEV, path); }

}  // namespace zq::platform
