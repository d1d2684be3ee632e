// A stand-in for a system library, copied beside a copy of the program under
// that library's name. When a process loads it, it leaves an empty file named
// after itself in the folder that ZQ_MARKER_FOLDER names; it does nothing
// else, so a program that never loads it runs as usual.

#include <windows.h>

namespace {

// `a` then `b` into `out` (MAX_PATH characters); false when it does not fit.
bool join(wchar_t* out, const wchar_t* a, const wchar_t* b) {
  int n = 0;
  const wchar_t* const parts[] = {a, L"\\", b};
  for (const wchar_t* part : parts) {
    for (; *part; ++part) {
      if (n + 1 >= MAX_PATH) return false;
      out[n++] = *part;
    }
  }
  out[n] = 0;
  return true;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t folder[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"ZQ_MARKER_FOLDER", folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return TRUE;
  wchar_t own[MAX_PATH];
  n = GetModuleFileNameW(self, own, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return TRUE;
  const wchar_t* name = own;
  for (const wchar_t* c = own; *c; ++c) {
    if (*c == L'\\' || *c == L'/') name = c + 1;
  }
  wchar_t marker[MAX_PATH];
  if (!join(marker, folder, name)) return TRUE;
  HANDLE file =
      CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return TRUE;
}
