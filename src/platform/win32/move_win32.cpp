#include <windows.h>

#include "core/path_rules.h"
#include "platform/move.h"
#include "platform/win32/busy_retry.h"
#include "platform/win32/full_path.h"
#include "platform/win32/system_path.h"
#include "platform/win32/wide.h"

namespace zq {

Error moveFile(const std::string& from, const std::string& to) {
  if (from.find('\0') != std::string::npos || to.find('\0') != std::string::npos) {
    return Error::make("path holds a NUL character");
  }
  const std::wstring wideFrom = win32::systemPath(from);
  const std::wstring wideTo = win32::systemPath(to);
  if (!win32::retryWhileBusy([&] { return MoveFileW(wideFrom.c_str(), wideTo.c_str()) != 0; })) {
    return win32::lastError(from + " -> " + to);
  }
  return {};
}

Error comparablePath(const std::string& path, std::string& out) {
  std::wstring full;
  if (Error e = win32::fullPath(win32::widen(path.empty() ? std::string(".") : path), full, path)) {
    return e;
  }
  CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  out = path::clean(win32::narrow(full), path::Style::Windows);
  return {};
}

}  // namespace zq
