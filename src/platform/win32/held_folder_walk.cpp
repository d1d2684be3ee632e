#include "platform/win32/held_folder_walk.h"

#include <windows.h>
#include <winternl.h>

#include "platform/win32/nt_file.h"
#include "platform/win32/wide.h"

namespace zq::win32 {

const unsigned long kHoldAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
const unsigned long kHoldShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
const unsigned long kLookShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Error refusal(unsigned long code, const std::string& context) {
  return Error::system(static_cast<int>(code),
                       context + (code == kLinkRefused ? ": leads through a link below the folder"
                                                       : ": not below the folder"),
                       false);
}

bool sameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// FileNameInfo asks the file system only: the calls that also give the
// volume's serial number ask the volume's manager, which costs milliseconds
// a call under Wine, once per folder on every path. Two items are the same
// place when these are equal, letter case aside; a short (8.3) alias of a
// name is refused as another place.
Error finalPathOf(void* h, std::wstring& out, const std::string& context) {
  NameRecordRoom room;
  while (!GetFileInformationByHandleEx(h, FileNameInfo, room.data(), room.size())) {
    if (GetLastError() != ERROR_MORE_DATA || !room.grow(sizeof(FILE_NAME_INFO))) {
      return lastError(context);
    }
  }
  const auto* name = static_cast<const FILE_NAME_INFO*>(room.data());
  out.assign(name->FileName, name->FileNameLength / sizeof(wchar_t));
  while (!out.empty() && out.back() == L'\\') out.pop_back();
  return {};
}

Error lookAtHandle(void* h, const std::wstring& expectedFinal, Look& look,
                   const std::string& context) {
  look = {};
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
    return lastError(context);
  }
  look.exists = true;
  look.attributes = tag.FileAttributes;
  look.reparse = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (look.reparse) {
    look.link = true;
    return {};
  }
  std::wstring final;
  if (Error e = finalPathOf(h, final, context)) return e;
  look.link = !sameName(final, expectedFinal);
  return {};
}

Error lookAtItem(void* folder, const std::wstring& folderFinal, const std::wstring& name, void* h,
                 Look& look, const std::string& context) {
  if (Error e = lookAtHandle(h, folderFinal + L'\\' + name, look, context)) return e;
  if (look.link) return {};
  ListedEntry listed;
  if (Error e = listedEntry(folder, name, listed, context)) return e;
  long long id = 0;
  if (Error e = fileIdOf(h, id, context)) return e;
  // Where a file system gives no number of 64 bits (0, or -1 where its own
  // do not fit), the reparse point alone tells.
  const auto numbered = [](long long n) { return n != 0 && n != -1; };
  look.link = !listed.found || (listed.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
              (numbered(listed.id) && numbered(id) && listed.id != id);
  return {};
}

std::vector<std::wstring> elementsOf(const std::wstring& w) {
  std::vector<std::wstring> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t cut = w.find(L'\\', start);
    const std::wstring piece = w.substr(start, cut == std::wstring::npos ? cut : cut - start);
    if (!piece.empty()) out.push_back(piece);
    if (cut == std::wstring::npos) return out;
    start = cut + 1;
  }
}

Error refuseLink(void* folder, const std::wstring& folderFinal, const std::wstring& name, void* h,
                 Look& look, const std::string& context) {
  if (Error e = lookAtItem(folder, folderFinal, name, h, look, context)) return e;
  if (look.link) return refusal(kLinkRefused, context);
  return {};
}

Error openNoLink(void* folder, const std::wstring& folderFinal, const std::wstring& name,
                 RelativeOpen how, FileHandle& out, Look& look, const std::string& context) {
  how.options |= FILE_OPEN_REPARSE_POINT;
  if (Error e = openRelative(folder, name, how, out, context)) return e;
  if (Error e = refuseLink(folder, folderFinal, name, out.get(), look, context)) {
    out.reset();
    return e;
  }
  return {};
}

namespace {

// Opens and holds the folder `name` in `above` (whose final path is
// `aboveFinal`), itself; with `create` it is made when missing. A link there
// is refused, and so is a folder that is not what `above` lists as `name`.
Error holdBelow(void* above, const std::wstring& aboveFinal, const std::wstring& name, bool create,
                HeldFolder& out, const std::string& context) {
  RelativeOpen how;
  how.access = kHoldAccess;
  how.share = kHoldShare;
  how.options = FILE_OPEN_REPARSE_POINT;
  if (create) {
    how.disposition = FILE_OPEN_IF;
    how.options |= FILE_DIRECTORY_FILE;
    how.attributes = FILE_ATTRIBUTE_NORMAL;
    Error e = openRelative(above, name, how, out.handle, context);
    // Something other than a folder stands there: looked at below as it is.
    if (e && e.code() != ERROR_DIRECTORY) return e;
    how.options &= ~static_cast<unsigned long>(FILE_DIRECTORY_FILE);
  }
  how.disposition = FILE_OPEN;
  if (!out.handle) {
    if (Error e = openRelative(above, name, how, out.handle, context)) return e;
  }
  Look look;
  if (Error e = refuseLink(above, aboveFinal, name, out.handle.get(), look, context)) return e;
  if (!(look.attributes & FILE_ATTRIBUTE_DIRECTORY)) return systemError(ERROR_DIRECTORY, context);
  out.final = aboveFinal + L'\\' + name;
  return {};
}

}  // namespace

Error walk(HeldTree& tree, const std::vector<std::wstring>& elements, std::size_t count,
           bool create, const std::string& context, HeldParent& w) {
  w.held.clear();
  w.folder = tree.root.get();
  w.final = tree.final;
  if (count == 0) return {};
  const std::lock_guard<std::mutex> lock(tree.lock);
  std::wstring key;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) key += L'\\';
    key += elements[i];
    if (const auto found = tree.held.find(key); found != tree.held.end()) {
      w.held.push_back(found->second);
      w.folder = found->second->handle.get();
      w.final = found->second->final;
      continue;
    }
    auto folder = std::make_shared<HeldFolder>();
    if (Error e = holdBelow(w.folder, w.final, elements[i], create, *folder, context)) return e;
    if (!w.held.empty()) folder->above = w.held.back();
    if (tree.held.size() >= kMostHeld) tree.held.clear();
    tree.held.emplace(key, folder);
    w.held.push_back(folder);
    w.folder = folder->handle.get();
    w.final = folder->final;
  }
  return {};
}

void forget(HeldTree& tree, const std::vector<std::wstring>& elements) {
  std::wstring key;
  for (const std::wstring& element : elements) {
    if (!key.empty()) key += L'\\';
    key += element;
  }
  const std::lock_guard<std::mutex> lock(tree.lock);
  for (auto it = tree.held.begin(); it != tree.held.end();) {
    const std::wstring& k = it->first;
    const bool below = k.size() >= key.size() &&
                       (k.size() == key.size() || k[key.size()] == L'\\') &&
                       sameName(k.substr(0, key.size()), key);
    it = below ? tree.held.erase(it) : std::next(it);
  }
}

}  // namespace zq::win32
