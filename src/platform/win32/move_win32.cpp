#include <windows.h>

#include <cstdint>

#include "core/path_rules.h"
#include "core/work_progress.h"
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
  // The system's move with its progress routine, which gives the window its
  // turn while a file is copied to another drive; the flag makes it move
  // across drives as the plain move does.
  WorkTurns turns;
  const LPPROGRESS_ROUTINE progress = [](LARGE_INTEGER total, LARGE_INTEGER done, LARGE_INTEGER,
                                         LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE,
                                         LPVOID context) -> DWORD {
    static_cast<WorkTurns*>(context)->turn(static_cast<std::uint64_t>(done.QuadPart),
                                           static_cast<std::uint64_t>(total.QuadPart));
    return PROGRESS_CONTINUE;
  };
  if (!win32::retryWhileBusy([&] {
        return MoveFileWithProgressW(wideFrom.c_str(), wideTo.c_str(), progress, &turns,
                                     MOVEFILE_COPY_ALLOWED) != 0;
      })) {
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
