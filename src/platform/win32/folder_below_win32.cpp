#include <windows.h>

#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "platform/below_path.h"
#include "platform/folder_below.h"
#include "platform/win32/busy_retry.h"
#include "platform/win32/full_path.h"
#include "platform/win32/handles.h"
#include "platform/win32/system_path.h"
#include "platform/win32/wide.h"

// Each element below the folder is opened itself (FILE_FLAG_OPEN_REPARSE_POINT)
// and refused when it is a reparse point of any kind, or when the system's
// final path of its handle is not the final path of its folder followed by
// its name: that also catches links that the system resolves without showing
// a reparse point, and names that are aliases of others (short names). The
// folders on the way stay open, without FILE_SHARE_DELETE, so that no
// program can rename one away and put a link in its place meanwhile. A
// folder once checked stays held so, with the folders above it, for the
// operations that follow (an extraction puts thousands of files in a few
// folders) until the FolderBelow closes, or until an operation of its own
// removes or renames it or a folder above it.
namespace zq::platform {

using win32::FileHandle;

namespace {

// A folder below the FolderBelow's, checked and held, and so still where it
// was checked while this lives; it keeps the folder above it held too.
struct HeldFolder {
  FileHandle handle;
  std::wstring path;   // its full path
  std::wstring final;  // its final path
  std::shared_ptr<const HeldFolder> above;
};
using HeldRef = std::shared_ptr<const HeldFolder>;

// At most this many folders stay held between operations.
constexpr std::size_t kMostHeld = 256;

}  // namespace

struct FolderBelow::State {
  FileHandle dir;          // the folder, held
  std::string prefix;      // its path as given (belowPrefix)
  std::string fullPrefix;  // its full path name, the form write targets come in
  std::wstring full;       // the same, UTF-16, without a final separator
  std::wstring final;      // the final path of its handle
  // The folders checked so far, by their path below this one as given.
  mutable std::mutex heldLock;
  mutable std::map<std::wstring, HeldRef> held;
};

struct StagedFileBelow::State {
  FileHandle file;
  std::vector<HeldRef> held;  // the folders from the root to the target's
  std::string target;
  std::wstring targetPath;
  std::wstring tempPath;
  bool replacing = false;  // the target existed at open
};

namespace {

using win32::lastError;
using win32::retryWhileBusy;
using win32::systemError;
using win32::systemPath;
using win32::widen;

constexpr path::Style kStyle = path::Style::Windows;
constexpr DWORD kLinkRefused = ERROR_CANT_RESOLVE_FILENAME;
constexpr DWORD kOutsideRefused = ERROR_BAD_PATHNAME;
// Data access, so that the handle's share mode binds others: without
// FILE_SHARE_DELETE nobody renames or removes a held folder.
constexpr DWORD kHoldAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kHoldShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kLookShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kItself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

Error refusal(DWORD code, const std::string& path) {
  return Error::system(static_cast<int>(code),
                       path + (code == kLinkRefused ? ": leads through a link below the folder"
                                                    : ": not below the folder"),
                       false);
}

bool sameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The attributes of handle `h`'s item itself.
Error attributesOf(HANDLE h, DWORD& attributes, const std::string& context) {
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
    return lastError(context);
  }
  attributes = tag.FileAttributes;
  return {};
}

// Where the system has handle `h`'s file: its path on its volume as the
// system resolved it, links followed (FileNameInfo: what
// GetFinalPathNameByHandleW gives without a volume name, before its
// normalization). Two items are the same place when these are equal, letter
// case aside; a short (8.3) alias of a name is refused as another place.
// Every step below the folder is also refused when it is a reparse point,
// which every link to another volume is. FileNameInfo asks the file system
// only: the calls that also give the volume's serial number ask the volume's
// manager, which costs milliseconds a call under Wine, once per folder on
// every path.
Error finalPathOf(HANDLE h, std::wstring& out, const std::string& context) {
  thread_local std::vector<char> buffer(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
  if (!GetFileInformationByHandleEx(h, FileNameInfo, buffer.data(),
                                    static_cast<DWORD>(buffer.size()))) {
    return lastError(context);
  }
  const auto* name = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
  out.assign(name->FileName, name->FileNameLength / sizeof(wchar_t));
  return {};
}

struct Look {
  bool exists = false;
  bool link = false;     // a reparse point, or its final path is elsewhere
  bool reparse = false;  // the system shows the link as one
  DWORD attributes = 0;
};

// What stands at `path`, whose final path must be `expectedFinal` unless it
// is a link: opened itself, never what a link leads to.
Error lookAt(const std::wstring& path, const std::wstring& expectedFinal, Look& look,
             const std::string& context) {
  look = {};
  FileHandle h(CreateFileW(systemPath(path).c_str(), FILE_READ_ATTRIBUTES, kLookShare, nullptr,
                           OPEN_EXISTING, kItself, nullptr));
  if (!h) {
    const DWORD code = GetLastError();
    return win32::isNotFoundCode(code) ? Error() : systemError(code, context);
  }
  if (Error e = attributesOf(h.get(), look.attributes, context)) return e;
  look.exists = true;
  std::wstring final;
  if (Error e = finalPathOf(h.get(), final, context)) return e;
  look.link = (look.attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !sameName(final, expectedFinal);
  return {};
}

// Opens and holds the folder `path` itself; a link there is refused, and so
// is a folder whose final path is not `expectedFinal` (when given). `final`
// gets the final path of the held handle.
Error holdFolder(const std::wstring& path, const std::wstring* expectedFinal, FileHandle& out,
                 std::wstring& final, const std::string& context) {
  out.reset(CreateFileW(systemPath(path).c_str(), kHoldAccess, kHoldShare, nullptr, OPEN_EXISTING,
                        kItself, nullptr));
  if (!out) return lastError(context);
  DWORD attributes = 0;
  if (Error e = attributesOf(out.get(), attributes, context)) return e;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return refusal(kLinkRefused, context);
  if (Error e = finalPathOf(out.get(), final, context)) return e;
  if (expectedFinal && !sameName(final, *expectedFinal)) return refusal(kLinkRefused, context);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return systemError(ERROR_DIRECTORY, context);
  }
  return {};
}

// The folders from the root to one below it, held while an operation runs.
struct Walk {
  std::vector<HeldRef> held;
  std::wstring path;   // the full path reached
  std::wstring final;  // its final path
};

std::vector<std::wstring> elementsOf(const std::string& rel) {
  std::vector<std::wstring> out;
  const std::wstring w = widen(rel);
  std::size_t start = 0;
  for (;;) {
    const std::size_t cut = w.find(L'\\', start);
    const std::wstring piece = w.substr(start, cut == std::wstring::npos ? cut : cut - start);
    if (!piece.empty()) out.push_back(piece);
    if (cut == std::wstring::npos) return out;
    start = cut + 1;
  }
}

// Walks the first `count` elements from the folder, holding each; with
// `create`, missing folders are made on the way. Folders checked by an
// earlier operation are taken as they are held.
Error walk(const FolderBelow::State& s, const std::vector<std::wstring>& elements,
           std::size_t count, bool create, const std::string& context, Walk& w) {
  w.held.clear();
  w.path = s.full;
  w.final = s.final;
  if (count == 0) return {};
  const std::lock_guard<std::mutex> lock(s.heldLock);
  std::wstring key;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) key += L'\\';
    key += elements[i];
    if (const auto found = s.held.find(key); found != s.held.end()) {
      w.held.push_back(found->second);
      w.path = found->second->path;
      w.final = found->second->final;
      continue;
    }
    const std::wstring path = w.path + L'\\' + elements[i];
    const std::wstring expected = w.final + L'\\' + elements[i];
    if (create && !CreateDirectoryW(systemPath(path).c_str(), nullptr)) {
      const DWORD code = GetLastError();
      // An existing item is looked at below; "access denied" may also mean
      // one exists where the folder forbids writing.
      if (code != ERROR_ALREADY_EXISTS && code != ERROR_ACCESS_DENIED) {
        return systemError(code, context);
      }
    }
    auto folder = std::make_shared<HeldFolder>();
    if (Error e = holdFolder(path, &expected, folder->handle, folder->final, context)) return e;
    folder->path = path;
    if (!w.held.empty()) folder->above = w.held.back();
    if (s.held.size() >= kMostHeld) s.held.clear();
    s.held.emplace(key, folder);
    w.held.push_back(folder);
    w.path = path;
    w.final = folder->final;
  }
  return {};
}

// Lets go of the held folder at the path of `elements` and of those below it,
// letter case aside, before an operation removes or renames what is there.
void forget(const FolderBelow::State& s, const std::vector<std::wstring>& elements) {
  std::wstring key;
  for (const std::wstring& element : elements) {
    if (!key.empty()) key += L'\\';
    key += element;
  }
  const std::lock_guard<std::mutex> lock(s.heldLock);
  for (auto it = s.held.begin(); it != s.held.end();) {
    const std::wstring& k = it->first;
    const bool below = k.size() >= key.size() &&
                       (k.size() == key.size() || k[key.size()] == L'\\') &&
                       sameName(k.substr(0, key.size()), key);
    it = below ? s.held.erase(it) : std::next(it);
  }
}

Error relativeOf(const FolderBelow::State* s, const std::string& path, std::string& rel) {
  if (!s || !s->dir) return systemError(ERROR_INVALID_HANDLE, "folder not open");
  if (path.find('\0') != std::string::npos) return Error::make("path holds a NUL character");
  if (relativeBelow(s->prefix, path, kStyle, rel)) return {};
  if (relativeBelow(s->fullPrefix, path, kStyle, rel)) return {};
  return refusal(kOutsideRefused, path);
}

bool deleteByName(const std::wstring& path, bool folder) {
  const std::wstring sp = systemPath(path);
  return retryWhileBusy(
      [&] { return (folder ? RemoveDirectoryW(sp.c_str()) : DeleteFileW(sp.c_str())) != 0; });
}

// Whether `name` is digits alone. Such a name is no short alias (those
// hold a tilde), no stream, no device and none that the system trims, so a
// new file made by that name in a held folder is that folder's own.
bool digitsAlone(const std::wstring& name) {
  if (name.empty()) return false;
  for (const wchar_t c : name) {
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

// Creates the new file `name` in `folder` (whose final path is
// `finalFolder`, both ending with a separator) and checks that it is where
// it was asked for. Any existing item by that name, a link included, fails
// with ERROR_FILE_EXISTS or ERROR_ALREADY_EXISTS.
Error createNamed(const std::wstring& folder, const std::wstring& finalFolder,
                  const std::wstring& name, FileHandle& file, const std::string& context) {
  // CREATE_NEW fails on any existing name, a link included.
  FileHandle h(CreateFileW(systemPath(folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return lastError(context);
  // The staging folder's files are named so; asking where each went costs
  // more than writing a small one under Wine.
  if (digitsAlone(name)) {
    file = std::move(h);
    return {};
  }
  std::wstring final;
  Error e = finalPathOf(h.get(), final, context);
  if (!e && !sameName(final, finalFolder + name)) e = refusal(kLinkRefused, context);
  if (e) {
    h.reset();
    DeleteFileW(systemPath(folder + name).c_str());
    return e;
  }
  file = std::move(h);
  return {};
}

bool isExistsCode(DWORD code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

// A new, empty file of the host's own at a free name beside `path` (whose
// final path would be `expectedFinal`), its final path checked.
Error createBeside(const std::wstring& path, const std::wstring& expectedFinal,
                   const std::wstring& prefix, FileHandle& file, std::wstring& created,
                   const std::string& context) {
  const std::wstring folder = path.substr(0, path.find_last_of(L'\\') + 1);
  const std::wstring finalFolder = expectedFinal.substr(0, expectedFinal.find_last_of(L'\\') + 1);
  static constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::wstring name = prefix;
    for (int i = 0; i < 8; ++i) name.push_back(kLetters[random() % 36]);
    if (Error e = createNamed(folder, finalFolder, name, file, context)) {
      if (isExistsCode(static_cast<DWORD>(e.code()))) continue;
      return e;
    }
    created = folder + name;
    return {};
  }
  return systemError(ERROR_FILE_EXISTS, context + ": no free name for a new file");
}

// Puts a new empty file of the host's own in the place of the file link at
// `path`. A rename replaces the link itself, where a removal by name would
// reach what it leads to on a system that resolves the link without showing
// it as one (Wine shows the Unix side's links so).
Error replaceFileLink(const std::wstring& path, const std::wstring& expectedFinal,
                      const std::string& context) {
  FileHandle file;
  std::wstring temp;
  if (Error e = createBeside(path, expectedFinal, L".zq-gone-", file, temp, context)) return e;
  file.reset();
  const std::wstring from = systemPath(temp);
  const std::wstring to = systemPath(path);
  if (!retryWhileBusy(
          [&] { return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0; })) {
    const Error e = lastError(context);
    DeleteFileW(from.c_str());
    return e;
  }
  return {};
}

// Removes the item at `path` with everything below it. A link goes itself;
// a folder is emptied only while it is held and known to be no link, so
// what a link leads to is never reached.
Error removeItem(const std::wstring& path, const std::wstring& expectedFinal,
                 const std::string& context) {
  Look look;
  if (Error e = lookAt(path, expectedFinal, look, context)) return e;
  if (!look.exists) return {};
  const std::wstring sp = systemPath(path);
  const bool folder = (look.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (look.link && !look.reparse) {
    // Only the link's name may change, never what it leads to. A link to a
    // folder stays where the system cannot remove it itself (Wine answers
    // "access denied"), and the steps after the removal then meet it.
    if (!folder) {
      if (Error e = replaceFileLink(path, expectedFinal, context)) return e;
    }
  } else if (look.attributes & FILE_ATTRIBUTE_READONLY) {
    SetFileAttributesW(sp.c_str(), look.attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  if (folder && !look.link) {
    FileHandle held;
    std::wstring final;
    if (Error e = holdFolder(path, &expectedFinal, held, final, context)) return e;
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    win32::FindHandle find(FindFirstFileExW(systemPath(path + L"\\*").c_str(), FindExInfoBasic, &fd,
                                            FindExSearchNameMatch, nullptr,
                                            FIND_FIRST_EX_LARGE_FETCH));
    if (find) {
      do {
        const std::wstring name = fd.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
      } while (FindNextFileW(find.get(), &fd));
      if (GetLastError() != ERROR_NO_MORE_FILES) return lastError(context);
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
      return lastError(context);
    }
    for (const std::wstring& name : names) {
      if (Error e = removeItem(path + L'\\' + name, final + L'\\' + name,
                               context + "\\" + win32::narrow(name))) {
        return e;
      }
    }
    held.reset();
  }
  // Neither call follows a link that the system shows as one: a junction or
  // folder link goes with RemoveDirectoryW, a file link with DeleteFileW.
  if (!deleteByName(path, folder)) {
    const DWORD code = GetLastError();
    if (!win32::isNotFoundCode(code)) return systemError(code, context);
  }
  return {};
}

Error lastElement(const FolderBelow::State& s, const std::string& path, std::string& rel,
                  std::vector<std::wstring>& elements) {
  if (Error e = relativeOf(&s, path, rel)) return e;
  elements = elementsOf(rel);
  if (elements.empty()) return systemError(ERROR_BUSY, path + ": the folder itself");
  return {};
}

}  // namespace

FolderBelow::FolderBelow() = default;
FolderBelow::~FolderBelow() = default;
void FolderBelow::close() { state_.reset(); }

Error FolderBelow::open(const std::string& folder) {
  state_.reset();
  if (folder.find('\0') != std::string::npos) return Error::make("path holds a NUL character");
  auto s = std::make_unique<State>();
  if (Error e = win32::fullPath(widen(folder), s->full, folder)) return e;
  while (s->full.size() > 3 && (s->full.back() == L'\\' || s->full.back() == L'/')) {
    s->full.pop_back();
  }
  // The folder itself may not be a link: the host writes here elevated,
  // and the folder is the user's to change. Its final path must be its
  // parent's followed by its name; the path above it is the system's.
  std::wstring expected;
  bool hasParent = false;
  const auto cut = s->full.find_last_of(L'\\');
  if (cut != std::wstring::npos && cut + 1 < s->full.size()) {
    const std::wstring parentPath = s->full.substr(0, cut == 2 ? 3 : cut);
    FileHandle parent(CreateFileW(systemPath(parentPath).c_str(), FILE_READ_ATTRIBUTES, kLookShare,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!parent) return lastError(folder);
    if (Error e = finalPathOf(parent.get(), expected, folder)) return e;
    if (expected.empty() || expected.back() != L'\\') expected += L'\\';
    expected += s->full.substr(cut + 1);
    hasParent = true;
  }
  std::wstring final;
  if (Error e = holdFolder(s->full, hasParent ? &expected : nullptr, s->dir, final, folder)) {
    return e;
  }
  s->final = std::move(final);
  if (!s->final.empty() && s->final.back() == L'\\') s->final.pop_back();
  s->prefix = belowPrefix(folder, kStyle);
  s->fullPrefix = belowPrefix(win32::narrow(s->full), kStyle);
  state_ = std::move(s);
  return {};
}

Error FolderBelow::makeFolders(const std::string& path, unsigned) {
  std::string rel;
  if (Error e = relativeOf(state_.get(), path, rel)) return e;
  const std::vector<std::wstring> elements = elementsOf(rel);
  Walk w;
  return walk(*state_, elements, elements.size(), true, path, w);
}

Error FolderBelow::removeAll(const std::string& path) {
  if (!state_) return systemError(ERROR_INVALID_HANDLE, "folder not open");
  std::string rel;
  std::vector<std::wstring> elements;
  if (Error e = lastElement(*state_, path, rel, elements)) return e;
  Walk w;
  if (Error e = walk(*state_, elements, elements.size() - 1, false, path, w)) {
    return e.isNotFound() ? Error() : e;
  }
  forget(*state_, elements);
  return removeItem(w.path + L'\\' + elements.back(), w.final + L'\\' + elements.back(), path);
}

namespace {

// Gives `from` the name `to` (MoveFileExW `flags`), both resolved below the
// folder; held folders at either name are let go first.
Error moveBelow(const FolderBelow::State* s, const std::string& from, const std::string& to,
                DWORD flags) {
  if (!s) return systemError(ERROR_INVALID_HANDLE, "folder not open");
  std::string relFrom, relTo;
  std::vector<std::wstring> fromElements, toElements;
  if (Error e = lastElement(*s, from, relFrom, fromElements)) return e;
  if (Error e = lastElement(*s, to, relTo, toElements)) return e;
  Walk wf, wt;
  if (Error e = walk(*s, fromElements, fromElements.size() - 1, false, from, wf)) return e;
  if (Error e = walk(*s, toElements, toElements.size() - 1, false, to, wt)) return e;
  forget(*s, fromElements);
  forget(*s, toElements);
  const std::wstring src = systemPath(wf.path + L'\\' + fromElements.back());
  const std::wstring dst = systemPath(wt.path + L'\\' + toElements.back());
  if (!retryWhileBusy([&] { return MoveFileExW(src.c_str(), dst.c_str(), flags) != 0; })) {
    return lastError(to);
  }
  return {};
}

}  // namespace

Error FolderBelow::rename(const std::string& from, const std::string& to, bool writeThrough) {
  return moveBelow(state_.get(), from, to,
                   MOVEFILE_REPLACE_EXISTING | (writeThrough ? MOVEFILE_WRITE_THROUGH : 0));
}

Error FolderBelow::renameIfFree(const std::string& from, const std::string& to) {
  return moveBelow(state_.get(), from, to, 0);
}

Error FolderBelow::createFile(const std::string& path, unsigned, NewFile& out) {
  if (!state_) return systemError(ERROR_INVALID_HANDLE, "folder not open");
  if (namesFolder(path, kStyle)) return systemError(ERROR_ACCESS_DENIED, path);
  std::string rel;
  std::vector<std::wstring> elements;
  if (Error e = lastElement(*state_, path, rel, elements)) return e;
  // A colon would name a stream of another file.
  if (elements.back().find(L':') != std::wstring::npos) {
    return systemError(ERROR_INVALID_NAME, path);
  }
  Walk w;
  if (Error e = walk(*state_, elements, elements.size() - 1, false, path, w)) return e;
  FileHandle file;
  if (Error e = createNamed(w.path + L'\\', w.final + L'\\', elements.back(), file, path)) {
    return e;
  }
  NativeFile handle;
  handle.reset(reinterpret_cast<NativeFileTraits::Value>(file.release()));
  out.adopt(std::move(handle), path);
  return {};
}

StagedFileBelow::StagedFileBelow() = default;
StagedFileBelow::~StagedFileBelow() { discard(); }

Error StagedFileBelow::open(FolderBelow& folder, const std::string& target, unsigned) {
  discard();
  if (!folder.state_) return systemError(ERROR_INVALID_HANDLE, "folder not open");
  if (namesFolder(target, kStyle)) return systemError(ERROR_ACCESS_DENIED, target);
  std::string rel;
  std::vector<std::wstring> elements;
  if (Error e = lastElement(*folder.state_, target, rel, elements)) return e;
  std::wstring name = elements.back();
  // A colon would name a stream of another file.
  if (name.find(L':') != std::wstring::npos) return systemError(ERROR_INVALID_NAME, target);
  Walk w;
  if (Error e = walk(*folder.state_, elements, elements.size() - 1, false, target, w)) return e;

  auto s = std::make_unique<State>();
  s->targetPath = w.path + L'\\' + name;
  Look look;
  if (Error e = lookAt(s->targetPath, w.final + L'\\' + name, look, target)) return e;
  if (look.exists) {
    if (look.link) return refusal(kLinkRefused, target);
    // A plain write fails on a folder or a read-only file (even for an
    // administrator), and on a file in use; the replacement fails the same
    // way, before anything is written.
    if (look.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
      return systemError(ERROR_ACCESS_DENIED, target);
    }
    FileHandle probe;
    if (!retryWhileBusy([&] {
          probe.reset(CreateFileW(systemPath(s->targetPath).c_str(), GENERIC_WRITE, kLookShare,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
          return static_cast<bool>(probe);
        })) {
      return lastError(target);
    }
  }

  std::wstring base = name;
  if (base.size() > 200) base.resize(200);
  FileHandle h;
  std::wstring tempPath;
  if (Error e = createBeside(s->targetPath, w.final + L'\\' + name, L"." + base + L".zq-", h,
                             tempPath, target)) {
    return e;
  }
  s->file = std::move(h);
  s->held = std::move(w.held);
  s->target = target;
  s->tempPath = std::move(tempPath);
  s->replacing = look.exists;
  state_ = std::move(s);
  return {};
}

Error StagedFileBelow::write(const void* data, std::size_t n) {
  if (!state_ || !state_->file) return systemError(ERROR_INVALID_HANDLE, "file not open");
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const DWORD piece = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    DWORD written = 0;
    if (!WriteFile(state_->file.get(), p, piece, &written, nullptr)) {
      return lastError(state_->target);
    }
    if (written == 0) return systemError(ERROR_DISK_FULL, state_->target);
    p += written;
    n -= written;
  }
  return {};
}

Error StagedFileBelow::commit() {
  if (!state_ || !state_->file) return systemError(ERROR_INVALID_HANDLE, "file not open");
  State& s = *state_;
  // A file that replaces another is on the disk before it takes the old
  // one's name, and the name change is written through, so that a power
  // loss leaves the old content or the new, never an empty file.
  if (s.replacing && !FlushFileBuffers(s.file.get())) {
    const Error e = lastError(s.target);
    discard();
    return e;
  }
  // Closed here rather than by the owner, so that a failed close is seen.
  if (!CloseHandle(s.file.release())) {
    const Error e = lastError(s.target);
    discard();
    return e;
  }
  // The folders on the way are still held: the names resolve as checked.
  // A link put at the target meanwhile is replaced itself, never followed.
  const std::wstring from = systemPath(s.tempPath);
  const std::wstring to = systemPath(s.targetPath);
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (s.replacing ? MOVEFILE_WRITE_THROUGH : 0);
  if (!retryWhileBusy([&] { return MoveFileExW(from.c_str(), to.c_str(), flags) != 0; })) {
    const Error e = lastError(s.target);
    discard();
    return e;
  }
  s.tempPath.clear();
  state_.reset();
  return {};
}

void StagedFileBelow::discard() {
  if (!state_) return;
  state_->file.reset();
  if (!state_->tempPath.empty()) DeleteFileW(systemPath(state_->tempPath).c_str());
  state_.reset();
}

bool isRefusal(const Error& e) {
  return e && (e.code() == static_cast<int>(kLinkRefused) ||
               e.code() == static_cast<int>(kOutsideRefused));
}

}  // namespace zq::platform
