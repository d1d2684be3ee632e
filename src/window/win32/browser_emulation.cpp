/*
 * Finds the running program's file name and stores the browser engine mode under a given name in
 * the current user's registry. The functions share no state; a lookup that fails gives an empty
 * name, which the writer refuses with an error before it touches the registry.
 */
#include "window/win32/browser_emulation.h"

#include <windows.h>

#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace zq::win32 {

std::string executableFileName() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A result equal to the buffer size means that the path was cut off, so the buffer doubles:
    // 260, 520 and so on up to 33280, after which the lookup gives up.
    if (n < buffer.size()) {
      std::wstring_view path(buffer.data(), n);
      size_t slash = path.find_last_of(L'\\');
      return narrow(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

Error writeBrowserEmulation(const std::string& valueName) {
  if (valueName.empty()) return Error::make("browser emulation: no executable file name");
  RegistryKey key;
  LSTATUS status =
      RegCreateKeyExW(HKEY_CURRENT_USER, widen(kBrowserEmulationKey).c_str(), 0, nullptr,
                      REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, key.put(), nullptr);
  if (status != ERROR_SUCCESS) return systemError(status, "browser emulation key");
  DWORD data = kBrowserEmulationMode;
  status = RegSetValueExW(key.get(), widen(valueName).c_str(), 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&data), sizeof data);
  if (status != ERROR_SUCCESS) return systemError(status, "browser emulation value " + valueName);
  return {};
}

}  // namespace zq::win32
