#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "platform/win32/handles.h"

// Items named by one element in a held folder (`folder`, a handle, whose
// final path is `folderFinal`): opened, created and removed through that
// handle, never by a path. Include only from Windows-only .cpp files.
namespace zq::win32 {

// Opens the item `name` itself (a link is opened, never followed) with
// `access`. Nothing there leaves `out` empty without a failure.
Error openItself(void* folder, const std::wstring& name, unsigned long access, FileHandle& out,
                 const std::string& context);

// Every name in the folder held by `h` (opened with FILE_LIST_DIRECTORY),
// read through that handle; "." and ".." left out.
Error namesIn(void* h, std::vector<std::wstring>& names, const std::string& context);

// Whether `code` says that something stands at the name asked for.
bool isExistsCode(int code);

// Creates the new file `name` with `access` (and DELETE) without a look at
// where it went. Anything standing there, a link included, fails with an
// exists code. Only for the host's own folder, where no other program can
// put a link (see the .cpp); elsewhere createVerified.
Error createInOwnFolder(void* folder, const std::wstring& name, unsigned long access,
                        FileHandle& file, const std::string& context);

// As createInOwnFolder, and verifies that the new file is the folder's own:
// its final path is the folder's followed by its name.
Error createVerified(void* folder, const std::wstring& folderFinal, const std::wstring& name,
                     unsigned long access, FileHandle& file, const std::string& context);

// A new, empty file of the host's own (createVerified) at a spare name
// (core/spare_name.h: `base` and `tag`); `created` gets its name.
Error createSpare(void* folder, const std::wstring& folderFinal, std::string_view base,
                  std::string_view tag, unsigned long access, FileHandle& file,
                  std::wstring& created, const std::string& context);

// A new, empty file of the host's own (createVerified) at a free name
// beginning with `prefix` (a download's partial file); `created` gets its
// name.
Error createBeside(void* folder, const std::wstring& folderFinal, const std::wstring& prefix,
                   unsigned long access, FileHandle& file, std::wstring& created,
                   const std::string& context);

// Removes the item `name` with everything below it, each by its handle. A
// link goes itself; a folder is emptied only through its own handle, known
// to be no link, so what a link leads to is never reached. Nothing there is
// no failure.
Error removeItem(void* folder, const std::wstring& folderFinal, const std::wstring& name,
                 const std::string& context);

}  // namespace zq::win32
