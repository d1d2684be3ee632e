#include "window/win32/download_manager.h"

#include <windows.h>

#include <commdlg.h>
#include <downloadmgr.h>
#include <shlwapi.h>
#include <urlmon.h>

#include <atomic>
#include <new>
#include <utility>
#include <vector>

namespace zq::win32 {
namespace {

class DownloadManager final : public IDownloadManager {
 public:
  explicit DownloadManager(DownloadHooks hooks) : hooks_(std::move(hooks)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(IDownloadManager))) {
      *object = static_cast<IDownloadManager*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // S_OK on every way: a failure would hand the download to the engine's
  // own handling, which saves without asking.
  HRESULT STDMETHODCALLTYPE Download(IMoniker* moniker, IBindCtx* context, DWORD, LONG, BINDINFO*,
                                     LPCOLESTR, LPCOLESTR, UINT) override {
    if (!moniker || !hooks_.startedByStartOrigin || !hooks_.startedByStartOrigin()) return S_OK;
    LPOLESTR name = nullptr;
    if (FAILED(moniker->GetDisplayName(context, nullptr, &name)) || !name) return S_OK;
    std::wstring url(name);
    CoTaskMemFree(name);
    if (!hooks_.chooseTarget) return S_OK;
    std::optional<std::wstring> target = hooks_.chooseTarget(suggestedDownloadName(url));
    if (target && !target->empty() && hooks_.save) hooks_.save(url, *target);
    return S_OK;
  }

 private:
  ~DownloadManager() = default;

  std::atomic<ULONG> refs_{1};
  DownloadHooks hooks_;
};

}  // namespace

IUnknown* newDownloadManager(DownloadHooks hooks) {
  return static_cast<IDownloadManager*>(new (std::nothrow) DownloadManager(std::move(hooks)));
}

std::wstring suggestedDownloadName(const std::wstring& url) {
  std::wstring path = url.substr(0, url.find_first_of(L"?#"));
  std::wstring last = path.substr(path.find_last_of(L"/\\") + 1);
  std::vector<wchar_t> decoded(last.begin(), last.end());
  decoded.push_back(L'\0');
  DWORD size = static_cast<DWORD>(decoded.size());
  if (!last.empty() &&
      SUCCEEDED(UrlUnescapeW(decoded.data(), nullptr, &size, URL_UNESCAPE_INPLACE)))
    last = decoded.data();
  // Characters that a file name cannot hold, and names that are only dots,
  // leave the choice to the user.
  if (last.empty() || last.find_first_of(L"<>:\"/\\|?*") != std::wstring::npos ||
      last.find_first_not_of(L'.') == std::wstring::npos)
    return L"download";
  for (wchar_t c : last)
    if (c < 0x20) return L"download";
  return last;
}

std::optional<std::wstring> askSaveTarget(void* owner, const std::wstring& suggestedName) {
  std::vector<wchar_t> file(32768, L'\0');
  suggestedName.copy(file.data(), std::min(suggestedName.size(), file.size() - 1));
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = static_cast<HWND>(owner);
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER |
                 OFN_NOREADONLYRETURN;
  if (!GetSaveFileNameW(&dialog)) return std::nullopt;
  return std::wstring(file.data());
}

bool saveUrlToFile(const std::wstring& url, const std::wstring& target) {
  // The new file is written under a name of its own in the chosen folder and
  // replaces the target only once it is complete.
  std::wstring part = target + L".part";
  for (int i = 0; GetFileAttributesW(part.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) {
    if (i == 100) return false;
    part = target + L"." + std::to_wstring(i) + L".part";
  }
  // The URL library comes from the system folder only, and only when a
  // download is saved: it is not among the libraries that the system always
  // takes from there, and the elevated program imports none that it is not.
  using Fetch = HRESULT(WINAPI*)(LPUNKNOWN, LPCWSTR, LPCWSTR, DWORD, LPBINDSTATUSCALLBACK);
  HMODULE library = LoadLibraryExW(L"urlmon.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  auto fetch = library ? reinterpret_cast<Fetch>(reinterpret_cast<void (*)()>(
                             GetProcAddress(library, "URLDownloadToFileW")))
                       : nullptr;
  HRESULT fetched = fetch ? fetch(nullptr, url.c_str(), part.c_str(), 0, nullptr) : E_FAIL;
  if (library) FreeLibrary(library);
  if (FAILED(fetched)) {
    DeleteFileW(part.c_str());
    return false;
  }
  if (!MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(part.c_str());
    return false;
  }
  return true;
}

}  // namespace zq::win32
