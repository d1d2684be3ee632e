/*
 * Turns a program name and its arguments into a full path and one parameter string, then hands
 * both to the shell starter. Arguments are checked and the name is resolved before the shell is
 * asked, so a refused call starts nothing. Only a missing shell leads to another try; an answer
 * from the shell, even a failure, is final.
 */
#include "platform/win32/desktop_program.h"

#include <windows.h>

#include "core/command_line.h"
#include "platform/win32/wide.h"

namespace zq::win32 {
namespace {

using FolderQuery = UINT(WINAPI*)(LPWSTR, UINT);

Error systemFolder(FolderQuery query, const char* what, std::wstring& folder) {
  UINT n = query(nullptr, 0);
  if (n == 0) return lastError(what);
  std::wstring text(n, L'\0');
  n = query(text.data(), n);
  // For C:\Windows the first call gives 11, terminator included, and the second 10; a second
  // result not smaller than the buffer means that the text did not fit.
  if (n == 0 || n >= text.size()) return lastError(what);
  text.resize(n);
  if (text.back() != L'\\') text += L'\\';
  folder = text;
  return {};
}

std::string parametersOf(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& arg : args) {
    if (!out.empty()) out += ' ';
    out += quoteArgument(arg);
  }
  return out;
}

}  // namespace

Error desktopProgramPath(const std::string& name, std::wstring& path) {
  if (name.find_first_of("\\/:") != std::string::npos) {
    path = widen(name);
    return {};
  }
  std::wstring folder;
  if (name == "rundll32") {
    if (Error e = systemFolder(GetSystemDirectoryW, "system folder", folder)) return e;
  } else if (name == "explorer") {
    if (Error e = systemFolder(GetSystemWindowsDirectoryW, "Windows folder", folder)) return e;
  } else {
    return Error::make(name + ": not a program of the desktop");
  }
  path = folder + widen(name) + L".exe";
  return {};
}

void pauseForShell() { Sleep(250); }

Error startDesktopProgram(const DesktopStarters& starters, const std::string& name,
                          const std::vector<std::string>& args) {
  // The shell starter passes the parameters on as a NUL-terminated string, so a NUL inside one
  // would cut off the rest.
  for (const std::string& arg : args) {
    if (arg.find('\0') != std::string::npos) return Error::make("argument holds a NUL character");
  }
  std::wstring program;
  if (Error e = desktopProgramPath(name, program)) return e;
  const std::wstring parameters = widen(parametersOf(args));

  DesktopStart onDesktop = starters.shell(program, parameters);
  // A program of the user can end its shell on purpose; a new one is usually
  // back within a moment.
  for (int attempt = 1; !onDesktop.shellAnswered && attempt < starters.attempts; ++attempt) {
    if (starters.pause) starters.pause();
    onDesktop = starters.shell(program, parameters);
  }
  if (onDesktop.shellAnswered) return std::move(onDesktop.error);

  return Error::make(name + ": not started, no desktop shell answered (" + onDesktop.error.text() +
                     "); the host starts no program with its own rights");
}

}  // namespace zq::win32
