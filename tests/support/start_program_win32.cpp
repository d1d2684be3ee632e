// Program starts for the Windows tests. The Windows program itself creates
// no process (it runs elevated, and a process it created would too): it
// starts the desktop's programs through the desktop's shell alone
// (src/platform/win32/desktop_program.cpp). Tests still start helper
// programs of their own and check the quoting of command lines against the
// system's splitting, so this lives here, linked by the tests only.
#include <windows.h>

#include <cwctype>

#include "core/command_line.h"
#include "core/nul_check.h"
#include "platform/process.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace zq::platform {
namespace {

std::wstring lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

std::wstring environmentValue(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(n);
  return value;
}

std::vector<std::wstring> splitList(const std::wstring& list) {
  std::vector<std::wstring> items;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(L';', start);
    if (end == std::wstring::npos) end = list.size();
    std::wstring item = list.substr(start, end - start);
    start = end + 1;
    if (item.size() >= 2 && item.front() == L'"' && item.back() == L'"') {
      item = item.substr(1, item.size() - 2);
    }
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "C:\..." or "\\server\...": a folder that does not depend on the current
// folder or the current drive.
bool isAbsoluteFolder(const std::wstring& p) {
  if (p.size() >= 3 && p[1] == L':' && isSeparator(p[2])) return true;
  return p.size() >= 2 && isSeparator(p[0]) && isSeparator(p[1]);
}

bool isFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The command interpreter, not the C runtime, splits a batch file's command
// line, and it does not follow the quoting rules: such files are never
// started, so a page's text cannot turn into a command.
bool isBatchExtension(const std::wstring& ext) { return ext == L".bat" || ext == L".cmd"; }

std::wstring extensionOf(const std::wstring& name) {
  for (std::size_t i = name.size(); i > 0; --i) {
    if (isSeparator(name[i - 1])) break;
    if (name[i - 1] == L'.') return lower(name.substr(i - 1));
  }
  return {};
}

// The first existing file among `stem` itself (when it already carries one
// of the extensions) and `stem` with each extension.
bool findWithExtensions(const std::wstring& stem, const std::vector<std::wstring>& extensions,
                        std::wstring& found) {
  const std::wstring own = extensionOf(stem);
  for (const std::wstring& ext : extensions) {
    if (own == ext && isFile(stem)) {
      found = stem;
      return true;
    }
  }
  for (const std::wstring& ext : extensions) {
    if (isFile(stem + ext)) {
      found = stem + ext;
      return true;
    }
  }
  return false;
}

Error findProgram(const std::string& name, std::wstring& path) {
  const std::wstring wide = win32::widen(name);
  if (wide.empty()) return win32::systemError(ERROR_FILE_NOT_FOUND, "empty program name");
  if (isBatchExtension(extensionOf(wide))) {
    return Error::make(name + ": batch files are not started");
  }
  std::wstring list = environmentValue(L"PATHEXT");
  if (list.empty()) list = L".COM;.EXE;.BAT;.CMD";
  std::vector<std::wstring> extensions;
  for (const std::wstring& ext : splitList(list)) {
    std::wstring e = lower(ext);
    if (e[0] == L'.' && !isBatchExtension(e)) extensions.push_back(e);
  }

  bool hasSeparator = false;
  for (wchar_t c : wide) hasSeparator = hasSeparator || isSeparator(c) || c == L':';
  if (hasSeparator) {
    if (findWithExtensions(wide, extensions, path)) return {};
    return win32::systemError(ERROR_FILE_NOT_FOUND, name);
  }
  for (std::wstring folder : splitList(environmentValue(L"PATH"))) {
    if (!isAbsoluteFolder(folder)) continue;
    if (!isSeparator(folder.back())) folder += L'\\';
    if (findWithExtensions(folder + wide, extensions, path)) return {};
  }
  return win32::systemError(ERROR_FILE_NOT_FOUND, name + ": not found in PATH");
}

// Waits for `process` to end. The thread may own windows (the host's window
// waits here inside a page call), so it keeps taking the messages that other
// threads send it, posted messages and painting, while keyboard and mouse
// input stays queued for later: the window redraws and answers, and the page
// gets no new input while its call waits. The window defers its own queued
// tasks and a close while a call runs, as it does during a dialog.
bool waitForProcess(HANDLE process) {
  constexpr DWORD kWake = QS_SENDMESSAGE | QS_POSTMESSAGE | QS_TIMER | QS_PAINT;
  constexpr UINT kTake = PM_REMOVE | PM_QS_SENDMESSAGE | PM_QS_POSTMESSAGE | PM_QS_PAINT;
  for (;;) {
    DWORD r = MsgWaitForMultipleObjectsEx(1, &process, INFINITE, kWake, MWMO_INPUTAVAILABLE);
    if (r == WAIT_OBJECT_0) return true;
    if (r != WAIT_OBJECT_0 + 1) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, kTake)) {
      if (msg.message == WM_QUIT) {
        // Left for the loop that owns the thread; the rest of the wait
        // takes no messages.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

}  // namespace

Error startProgram(const std::string& name, const std::vector<std::string>& args, bool wait) {
  if (Error e = refuseNul(name, "program name")) return e;
  for (const std::string& arg : args) {
    if (Error e = refuseNul(arg, "argument")) return e;
  }
  std::wstring program;
  if (Error e = findProgram(name, program)) return e;

  std::wstring commandLine = win32::widen(buildCommandLine(win32::narrow(program), args));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &info)) {
    return win32::lastError(name);
  }
  win32::KernelHandle process(info.hProcess);
  win32::KernelHandle thread(info.hThread);
  if (!wait) return {};

  if (!waitForProcess(process.get())) return win32::lastError(name);
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) return win32::lastError(name);
  if (code != 0) {
    return Error::system(static_cast<int>(code),
                         name + ": ended with status " + std::to_string(code), false);
  }
  return {};
}

}  // namespace zq::platform
