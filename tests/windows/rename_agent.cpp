// Renames on behalf of a process outside Wine, through Wine, for the swap
// race: each line of standard input is "FROM<tab>TO" (Windows paths, UTF-8),
// and each is answered with one line, the system's error code of the rename
// (0: renamed). A rename made through Wine meets Wine's share modes, as the
// user's programs meet them on Windows: a folder that the host holds open
// without FILE_SHARE_DELETE stays where it is.
#include <windows.h>

#include <iostream>
#include <string>

#include "platform/win32/wide.h"

using zq::win32::widen;

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t tab = line.find('\t');
    DWORD code = ERROR_INVALID_PARAMETER;
    if (tab != std::string::npos) {
      const std::wstring from = widen(line.substr(0, tab)), to = widen(line.substr(tab + 1));
      code = MoveFileExW(from.c_str(), to.c_str(), 0) ? 0 : GetLastError();
    }
    std::cout << code << std::endl;
  }
  return 0;
}
