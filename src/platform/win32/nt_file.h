#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/error.h"
#include "platform/win32/handles.h"

// The system's native file calls that act relative to an open folder: a name
// given with a folder's handle is looked up in that very folder, whatever has
// since become of the path by which the folder was opened. Include only from
// Windows-only .cpp files; HANDLE is spelled void* here.
namespace zq::win32 {

struct RelativeOpen {
  unsigned long access = 0;       // ACCESS_MASK; SYNCHRONIZE is added
  unsigned long share = 0;        // FILE_SHARE_*
  unsigned long disposition = 0;  // FILE_OPEN, FILE_CREATE, FILE_OPEN_IF
  // FILE_* create options; FILE_SYNCHRONOUS_IO_NONALERT is added. Never
  // FILE_OPEN_FOR_BACKUP_INTENT: the native call opens folders without it,
  // and with the backup privilege enabled it would pass over access checks.
  unsigned long options = 0;
  unsigned long attributes = 0;  // FILE_ATTRIBUTE_* for a new item
  void* security = nullptr;      // a SECURITY_DESCRIPTOR for a new item
};

// Opens or creates `name`, a single element (no separator, not "." or ".."),
// in the folder held by `folder`. `created` tells whether the call made it.
// Busy answers (a scanner's handle for a moment) are tried again.
Error openRelative(void* folder, const std::wstring& name, const RelativeOpen& how, FileHandle& out,
                   const std::string& context, bool* created = nullptr);

// Gives the open item `item` (opened with DELETE access) the name `name`, a
// single element, in the folder held by `folder`. With `replace` a file
// standing there is replaced (a link is replaced itself); without it,
// anything standing there fails the rename.
Error renameInto(void* item, void* folder, const std::wstring& name, bool replace,
                 const std::string& context);

// Marks the open item `item` (opened with DELETE access) to go when its last
// handle closes: at once where the system offers the removal of a name in
// use (POSIX semantics), read-only items included.
Error markForRemoval(void* item, const std::string& context);

// What the folder held by `folder` lists under `name`, read through a new
// handle of that folder (a folder's handle keeps the first name it is asked
// to search for): whether anything, its file id as the file system numbers
// it (0 where it numbers none, -1 where its number does not fit 64 bits) and
// its attributes. A link shows as a reparse
// point here even where the system follows it when it opens the name.
struct ListedEntry {
  bool found = false;
  long long id = 0;
  unsigned long attributes = 0;
};
Error listedEntry(void* folder, const std::wstring& name, ListedEntry& out,
                  const std::string& context);

// The file id of the open item `item`, as the file system numbers it (as
// listedEntry gives it).
Error fileIdOf(void* item, long long& id, const std::string& context);

// Room for a record that the system fills and that ends in a name: on the
// stack for a usual name, and for the longest there is (32,767 characters)
// once grown, when the system answers that the record did not fit.
class NameRecordRoom {
 public:
  void* data() { return longest_.empty() ? usual_ : longest_.data(); }
  unsigned long size() const {
    return longest_.empty() ? sizeof usual_ : static_cast<unsigned long>(longest_.size());
  }
  // Room for the longest name after `fixed` bytes; false when it has that
  // room already.
  bool grow(std::size_t fixed) {
    if (!longest_.empty()) return false;
    longest_.resize(fixed + 32768 * sizeof(wchar_t));
    return true;
  }

 private:
  alignas(8) char usual_[2048];  // the records' widest fields are 64 bits
  std::vector<char> longest_;
};

// Whether `name` is a single element that a relative open takes as it
// stands.
bool isSingleElement(const std::wstring& name);

}  // namespace zq::win32
