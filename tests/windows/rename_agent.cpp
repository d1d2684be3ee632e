// Renames on behalf of a process outside Wine, through Wine, for the swap
// race: each line of standard input is "FROM<tab>TO" (Windows paths, UTF-8),
// and each is answered with one line, the system's error code of the rename
// (0: renamed). A rename made through Wine meets Wine's share modes, as the
// user's programs meet them on Windows: a folder that the host holds open
// without FILE_SHARE_DELETE stays where it is.
#include <windows.h>

#include <iostream>
#include <string>

namespace {

std::wstring wide(const std::string& s) {
  std::wstring out(s.size(), L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(),
                                    static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t tab = line.find('\t');
    DWORD code = ERROR_INVALID_PARAMETER;
    if (tab != std::string::npos) {
      const std::wstring from = wide(line.substr(0, tab)), to = wide(line.substr(tab + 1));
      code = MoveFileExW(from.c_str(), to.c_str(), 0) ? 0 : GetLastError();
    }
    std::cout << code << std::endl;
  }
  return 0;
}
