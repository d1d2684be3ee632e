#pragma once

#include <string>
#include <string_view>

// Include only from Windows-only .cpp files.
namespace zq::win32 {

// The path to give a file system call for `path`: an absolute path of
// longpath::kFrom UTF-16 units or more becomes the extended-length form of
// its full path name ("/" turned into "\", "." and ".." applied, the same
// name the system would have made of it); every other path, and one whose
// full path name the system cannot make, stays as it is.
std::wstring systemPath(std::wstring path);
std::wstring systemPath(std::string_view utf8Path);

}  // namespace zq::win32
