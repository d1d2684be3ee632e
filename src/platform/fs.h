#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/path_below.h"
#include "platform/unique_handle.h"

// The file system behind one narrow interface. Paths are UTF-8 texts; a path
// that holds a NUL is refused without asking the system.
namespace zq::platform {

struct Attributes {
  bool isFolder = false;
};

// What lies at `path`, following links. Not-found failures say so.
Error queryAttributes(const std::string& path, Attributes* out = nullptr);

// Creates `path` and every missing parent; an existing folder is no failure.
Error makeFolders(const std::string& path, unsigned mode);

Error readWholeFile(const std::string& path, std::string& out);

// Every entry but "." and "..", in the order the system gives them.
Error listFolder(const std::string& path, std::vector<std::string>& names);

// The absolute form the system itself will open for `path` (Windows: the
// full path name; elsewhere the path unchanged).
Error systemFullPath(const std::string& path, std::string& out);

// What stands at a path itself, a link not followed: what extraction looks
// at before it puts a file there (FolderBelow::occupant).
enum class Occupant {
  kNothing,  // nothing by that name
  kFile,     // a plain file that a rename may replace
  kOther,    // a folder, a link, anything else (Windows: also a read-only
             // file), or what could not be asked about
};

// Puts the names in the folder `path` on the disk (POSIX: the folder's
// fsync; Windows: nothing, its renames are written through).
Error syncFolder(const std::string& path);

// Whether many files are best put on the disk at once, each by its own
// flush from a pool of threads after its write-back has begun (POSIX: the
// file system merges the journal commits of flushes in flight), rather than
// each by the thread that wrote it (Windows).
bool flushesInPool();

// How many files about to be replaced may be held open at once across
// their replacement, so that their blocks are given back when the holder
// lets go rather than inside the rename (POSIX: the last reference frees
// them, and on a file system that discards freed blocks that is a device
// command of its own for every file): half the process's limit of open
// files, so that the holds never take the descriptors that writes need.
// Windows: none, an open handle makes the replace fail.
std::size_t replacedFilesToHold();

// The system's handle of an open file: a descriptor, or a Windows file
// handle. Each platform closes it with its own call.
struct NativeFileTraits {
  using Value = std::intptr_t;
  static constexpr Value invalid() { return -1; }
  static void close(Value handle);
};
using NativeFile = UniqueHandle<NativeFileTraits>;

// A file opened for reading at any offset (archives).
class ReadableFile {
 public:
  ReadableFile() = default;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  ReadableFile(ReadableFile&&) noexcept = default;
  ReadableFile& operator=(ReadableFile&&) noexcept = default;

  Error open(const std::string& path);
  // Takes over `handle`, a file just opened for reading at `path`
  // (FolderBelow::openRead opens them); a folder is refused.
  Error adopt(NativeFile handle, const std::string& path);
  std::uint64_t size() const { return size_; }
  // Reads up to `n` bytes at `offset`; `got` < n only at the end of the file.
  Error readAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t& got);
  void close();
  bool isOpen() const { return static_cast<bool>(handle_); }

 private:
  NativeFile handle_;
  std::uint64_t size_ = 0;
};

class FolderBelow;

// A file that did not exist, created for writing. The owner closes it to
// see whether the close failed; the destructor only closes.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  NewFile(NewFile&&) = default;
  NewFile& operator=(NewFile&&) = default;

  // Takes over `handle`, a file just created at `path` (FolderBelow::createFile
  // makes them).
  void adopt(NativeFile handle, PathBelow below) {
    handle_ = std::move(handle);
    path_ = below.text();
    below_ = std::move(below);
  }
  Error write(const void* data, std::size_t n);
  // Puts the data written so far on the disk.
  Error syncData();
  // Starts writing the data out without waiting for it (POSIX:
  // sync_file_range), so that a later flush finds it mostly done.
  void startWriteBack();
  Error close();
  // Ends the writing of a file that FolderBelow will put in place (its
  // rename, renameIfFree and syncFileData for a NewFile). Closes it where a
  // file is renamed by its path; where the system renames an open file
  // through its handle (Windows), it stays open for that, and the rename
  // closes it.
  Error finish();

  bool isOpen() const { return static_cast<bool>(handle_); }
  // Where it was created.
  const std::string& path() const { return path_; }
  const PathBelow& below() const { return below_; }

 private:
  friend class FolderBelow;
  NativeFile handle_;
  std::string path_;
  PathBelow below_;
};

}  // namespace zq::platform
