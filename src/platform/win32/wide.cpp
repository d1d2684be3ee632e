#include "platform/win32/wide.h"

#include <windows.h>

#include "core/utf.h"
#include "platform/unique_handle.h"

namespace zq::win32 {
namespace {

// Memory that the system allocated for its caller (a formatted message).
struct LocalMemoryTraits {
  using Value = wchar_t*;
  static Value invalid() { return nullptr; }
  static void close(Value memory) { LocalFree(memory); }
};

}  // namespace

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  // The system replaces bytes outside a valid sequence by rules of its own,
  // which differ between its versions (and Wine): repaired first, a name
  // reaches it as the same text that the record and the page show.
  std::string spare;
  text = utf::repaired(text, spare);
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

bool isNotFoundCode(unsigned long code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_BAD_NETPATH;
}

Error systemError(unsigned long code, const std::string& context) {
  platform::UniqueHandle<LocalMemoryTraits> message;
  // With ALLOCATE_BUFFER the buffer argument is where the new buffer's address goes.
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(message.put()), 0, nullptr);
  std::string text;
  if (n != 0 && message) {
    text = narrow(std::wstring_view(message.get(), n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
      text.pop_back();
    }
  } else {
    text = "system error " + std::to_string(code);
  }
  if (!context.empty()) text = context + ": " + text;
  return Error::system(static_cast<int>(code), text, isNotFoundCode(code));
}

Error lastError(const std::string& context) { return systemError(GetLastError(), context); }

}  // namespace zq::win32
