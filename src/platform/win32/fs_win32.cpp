/*
 * Carries out file and folder work with Win32 handles and reports failure as an Error, where a
 * default one means success. Attribute queries, folder making, whole-file reads and listings open
 * their path through openPagePath and keep the handle for that call alone. ReadableFile::open uses
 * CreateFileW directly and hands the result to adopt, which must succeed before readAt works.
 * NewFile writes and flushes through handle_ until close gives it up, after which its calls fail
 * with ERROR_INVALID_HANDLE.
 */
#include <windows.h>

#include "core/nul_check.h"
#include "platform/fs.h"
#include "platform/win32/full_path.h"
#include "platform/win32/handles.h"
#include "platform/win32/items_below.h"
#include "platform/win32/page_path.h"
#include "platform/win32/system_path.h"
#include "platform/win32/wide.h"
#include "platform/win32/write_all.h"

// Modes given to folders and files have no effect here: new items get the
// permissions they inherit from their folder and normal attributes.
namespace zq::platform {
namespace {

using win32::FileHandle;
using win32::lastError;
using win32::systemError;
using win32::systemPath;
using win32::widen;

// Handles are kept as integers in NativeFile; these two casts convert at the border to the Win32
// calls.
HANDLE asHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
std::intptr_t fromHandle(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

}  // namespace

// The paths below come from the page or lead to the application folder:
// each is opened element by element, through no link that a program of the
// user made (win32/page_path.h).

Error queryAttributes(const std::string& path, Attributes* out) {
  // The application folder's path ends with a separator; what stands there
  // is asked about even when it is a file.
  win32::PagePathOpen how;
  // Neither how.file nor how.folder is set, since the answer may be either kind.
  how.access = FILE_READ_ATTRIBUTES;
  how.share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  FileHandle h;
  if (Error e = win32::openPagePath(path, how, h)) return e;
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
    return lastError(path);
  }
  // A null out asks only whether the item can be opened and queried.
  if (out) out->isFolder = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return {};
}

Error makeFolders(const std::string& path, unsigned) {
  win32::PagePathOpen how;
  how.access = FILE_LIST_DIRECTORY;
  how.share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  how.folder = true;
  how.create = true;
  FileHandle h;
  return win32::openPagePath(path, how, h);
}

Error readWholeFile(const std::string& path, std::string& out) {
  win32::PagePathOpen how;
  how.access = GENERIC_READ;
  how.share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  how.file = true;
  FileHandle h;
  if (Error e = win32::openPagePath(path, how, h)) return e;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h.get(), &size)) return lastError(path);
  std::string data;
  // The size is a first guess: a file may grow while it is read.
  data.resize(static_cast<std::size_t>(size.QuadPart) + 1);
  std::size_t used = 0;
  for (;;) {
    // The spare byte lets an unchanged file finish without growth: for 10 bytes the buffer holds
    // 11, the first read gives 10, and the second asks for 1 and gets 0, which ends the loop.
    if (used == data.size()) data.resize(data.size() * 2);
    const std::size_t want = data.size() - used;
    // ReadFile takes a 32-bit length. Without the cap, a want of exactly 4 GiB would be cast to 0,
    // and the empty read would pass for the end of the file.
    const DWORD piece = want > (1u << 30) ? (1u << 30) : static_cast<DWORD>(want);
    DWORD got = 0;
    if (!ReadFile(h.get(), data.data() + used, piece, &got, nullptr)) return lastError(path);
    if (got == 0) break;
    used += got;
  }
  data.resize(used);
  // Reached only after a complete read, so a failure leaves the caller's out as it was.
  out = std::move(data);
  return {};
}

Error listFolder(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  if (Error e = refuseNul(path)) return e;
  // An empty path would list the current folder, and wildcards would be read
  // as a pattern: neither names a folder.
  if (path.empty()) return systemError(ERROR_PATH_NOT_FOUND, "empty path");
  const std::string_view rest = path.rfind("\\\\?\\", 0) == 0 || path.rfind("\\\\.\\", 0) == 0
                                    ? std::string_view(path).substr(4)
                                    : std::string_view(path);
  if (rest.find_first_of("*?") != std::string_view::npos)
    return systemError(ERROR_INVALID_NAME, path);
  win32::PagePathOpen how;
  how.access = FILE_LIST_DIRECTORY;
  how.share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  how.folder = true;
  FileHandle folder;
  if (Error e = win32::openPagePath(path, how, folder)) return e;
  std::vector<std::wstring> found;
  if (Error e = win32::namesIn(folder.get(), found, path)) return e;
  names.reserve(found.size());
  for (const std::wstring& name : found) names.push_back(win32::narrow(name));
  return {};
}

Error systemFullPath(const std::string& path, std::string& out) {
  // fullPath passes a C string to the system, so a path with a NUL inside would be resolved as
  // just the part before it.
  if (Error e = refuseNul(path)) return e;
  std::wstring full;
  if (Error e = win32::fullPath(widen(path), full, path)) return e;
  out = win32::narrow(full);
  return {};
}

// No flush is made for a folder; only a path with a NUL in it fails.
Error syncFolder(const std::string& path) {
  if (Error e = refuseNul(path)) return e;
  return {};
}

bool flushesInPool() { return false; }

std::size_t replacedFilesToHold() { return 0; }

void NativeFileTraits::close(Value handle) { CloseHandle(asHandle(handle)); }

Error ReadableFile::open(const std::string& path) {
  close();
  if (Error e = refuseNul(path)) return e;
  FileHandle h(CreateFileW(systemPath(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return lastError(path);
  return adopt(NativeFile(fromHandle(h.release())), path);
}

Error ReadableFile::adopt(NativeFile handle, const std::string& path) {
  close();
  FILE_STANDARD_INFO info;
  if (!GetFileInformationByHandleEx(asHandle(handle.get()), FileStandardInfo, &info, sizeof info)) {
    return lastError(path);
  }
  if (info.Directory) return systemError(ERROR_ACCESS_DENIED, path);
  size_ = static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
  // Stored only after both checks, so a refused handle leaves the object closed with size zero.
  handle_ = std::move(handle);
  return {};
}

// Reaching the end of the file is a success with got below n, so callers must compare the two.
Error ReadableFile::readAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (!handle_) return systemError(ERROR_INVALID_HANDLE, "file not open");
  const HANDLE file = asHandle(handle_.get());
  auto* p = static_cast<char*>(buffer);
  while (got < n) {
    const std::uint64_t at = offset + got;
    // The offset travels with each call instead of relying on the file position. It is split in
    // two halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(at);
    ov.OffsetHigh = static_cast<DWORD>(at >> 32);
    const std::size_t want = n - got;
    const DWORD piece = want > (1u << 30) ? (1u << 30) : static_cast<DWORD>(want);
    DWORD r = 0;
    if (!ReadFile(file, p + got, piece, &r, &ov)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return lastError("read");
    }
    if (r == 0) break;
    got += r;
  }
  return {};
}

void ReadableFile::close() {
  handle_.reset();
  size_ = 0;
}

Error NewFile::write(const void* data, std::size_t n) {
  if (!handle_) return systemError(ERROR_INVALID_HANDLE, "file not open");
  return win32::writeAll(asHandle(handle_.get()), data, n, path_);
}

Error NewFile::syncData() {
  if (!handle_) return systemError(ERROR_INVALID_HANDLE, "file not open");
  if (!FlushFileBuffers(asHandle(handle_.get()))) return lastError(path_);
  return {};
}

Error NewFile::close() {
  if (!handle_) return systemError(ERROR_INVALID_HANDLE, "file not open");
  // release empties handle_ before the result is known, so even a failed CloseHandle is not tried
  // again on the same handle.
  if (!CloseHandle(asHandle(handle_.release()))) return lastError(path_);
  return {};
}

void NewFile::startWriteBack() {}

// Neither flushes nor closes: syncData and close remain separate steps.
Error NewFile::finish() {
  if (!handle_) return systemError(ERROR_INVALID_HANDLE, "file not open");
  return {};
}

}  // namespace zq::platform
