#pragma once

// Include only from Windows-only .cpp files.
namespace zq::win32 {

// From here on, a library that the process loads by name (the browser
// control's own, the shell's) comes from the system folder only: never
// from the program's folder, the current folder or PATH, where a program
// of the user could have put one for the elevated process. False when the
// system refused.
bool narrowLibrarySearch();

}  // namespace zq::win32
