#include "platform/journal_store.h"

#include <windows.h>
// After windows.h.
#include <sddl.h>

#include "platform/step_observer.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace zq::platform {

namespace {

constexpr const wchar_t* kKey = L"Software\\ZendrikQuarv\\Work in progress";

// Whether this process runs with the administrators' full token.
bool elevated() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return true;
  win32::KernelHandle token(raw);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size)) {
    return true;
  }
  return elevation.TokenIsElevated != 0;
}

}  // namespace

struct JournalStore::State {
  win32::RegistryKey key;
  std::wstring value;
  std::string where;
};

JournalStore::JournalStore() : state_(std::make_unique<State>()) {}
JournalStore::~JournalStore() = default;

Error JournalStore::open(const std::string& appFolder) {
  // Elevated, the record lives where only SYSTEM and Administrators may write,
  // since the user's programs run with less; a process without the full token
  // keeps it among the user's own settings, which are no less its own than
  // the application folder. One value per application folder.
  const bool machine = elevated();
  state_->value = win32::widen(appFolder);
  state_->where = std::string(machine ? "HKLM\\" : "HKCU\\") + win32::narrow(kKey);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // Owned by Administrators; full control for SYSTEM and Administrators,
  // reading for everyone else who may read the machine's settings.
  if (machine && !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                     L"O:BAD:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)(A;OICI;KR;;;BU)", SDDL_REVISION_1,
                     &descriptor, nullptr)) {
    return win32::lastError("journal key");
  }
  attributes.lpSecurityDescriptor = descriptor;
  HKEY raw = nullptr;
  LSTATUS status = RegCreateKeyExW(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, kKey, 0,
                                   nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_QUERY_VALUE | KEY_SET_VALUE, &attributes, &raw, nullptr);
  if (descriptor) LocalFree(descriptor);
  if (status != ERROR_SUCCESS) return win32::systemError(status, state_->where);
  state_->key.reset(raw);
  return {};
}

Error JournalStore::read(std::string& bytes, std::uint64_t largest) {
  bytes.clear();
  DWORD type = 0;
  DWORD size = 0;
  LSTATUS status =
      RegQueryValueExW(state_->key.get(), state_->value.c_str(), nullptr, &type, nullptr, &size);
  if (status == ERROR_FILE_NOT_FOUND) return {};
  if (status != ERROR_SUCCESS) return win32::systemError(status, state_->where);
  if (type != REG_BINARY || size > largest) {
    return Error::make(state_->where + ": no journal record");
  }
  bytes.resize(size);
  status = RegQueryValueExW(state_->key.get(), state_->value.c_str(), nullptr, &type,
                            reinterpret_cast<BYTE*>(bytes.data()), &size);
  if (status != ERROR_SUCCESS) return win32::systemError(status, state_->where);
  bytes.resize(size);
  return {};
}

Error JournalStore::write(std::string_view bytes) {
  LSTATUS status;
  if (bytes.empty()) {
    status = RegDeleteValueW(state_->key.get(), state_->value.c_str());
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  } else {
    // The registry replaces a value whole: a kill here leaves the last record.
    reachedStep("journal staged");
    status = RegSetValueExW(state_->key.get(), state_->value.c_str(), 0, REG_BINARY,
                            reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size()));
  }
  if (status == ERROR_SUCCESS) status = RegFlushKey(state_->key.get());
  if (status != ERROR_SUCCESS) return win32::systemError(status, state_->where);
  return {};
}

}  // namespace zq::platform
