/*
 * Limits the process's later searches for DLLs to the Windows system folder.
 */
#include "platform/win32/library_search.h"

#include <windows.h>

namespace zq::win32 {

bool narrowLibrarySearch() {
  return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}

}  // namespace zq::win32
