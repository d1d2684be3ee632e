#include "platform/win32/desktop_program.h"

#include <windows.h>

#include "core/command_line.h"
#include "platform/process.h"
#include "platform/win32/wide.h"

namespace zq::win32 {
namespace {

using FolderQuery = UINT(WINAPI*)(LPWSTR, UINT);

Error systemFolder(FolderQuery query, const char* what, std::wstring& folder) {
  UINT n = query(nullptr, 0);
  if (n == 0) return lastError(what);
  std::wstring text(n, L'\0');
  n = query(text.data(), n);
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

Error startDesktopProgram(const DesktopStarters& starters, const std::string& name,
                          const std::vector<std::string>& args, bool wait,
                          const std::function<void(const std::string&)>& trace) {
  for (const std::string& arg : args) {
    if (arg.find('\0') != std::string::npos) return Error::make("argument holds a NUL character");
  }
  std::wstring program;
  if (Error e = desktopProgramPath(name, program)) return e;

  DesktopStart onDesktop = starters.shell(program, widen(parametersOf(args)));
  if (onDesktop.shellAnswered) return std::move(onDesktop.error);

  if (trace) {
    trace(name + ": no desktop shell answered (" + onDesktop.error.text() +
          "); started directly, with the host's rights");
  }
  if (starters.direct) return starters.direct(program, args, wait);
  return platform::startProgram(narrow(program), args, wait);
}

}  // namespace zq::win32
