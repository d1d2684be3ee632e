// Writes "elevated" or "unelevated" (its own token's elevation) to the file
// named by its one argument.
#include <windows.h>

#include <fstream>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 64;
  HANDLE token = nullptr;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  bool elevated = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
                  GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                  elevation.TokenIsElevated;
  if (token) CloseHandle(token);
  std::ofstream(argv[1]) << (elevated ? "elevated" : "unelevated") << "\n";
  return 0;
}
