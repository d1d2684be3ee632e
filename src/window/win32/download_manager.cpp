#include "window/win32/download_manager.h"

#include <windows.h>

#include <downloadmgr.h>
#include <shlwapi.h>
#include <urlmon.h>

#include <atomic>
#include <new>
#include <utility>
#include <vector>

#include "window/win32/unknown_object.h"

namespace zq::win32 {
namespace {

class DownloadManager final : public UnknownObject<IDownloadManager> {
 public:
  explicit DownloadManager(DownloadHooks hooks)
      : UnknownObject(__uuidof(IDownloadManager)), hooks_(std::move(hooks)) {}

  // S_OK on every way: a failure would hand the download to the engine's
  // own handling, which saves without asking.
  HRESULT STDMETHODCALLTYPE Download(IMoniker* moniker, IBindCtx* context, DWORD, LONG, BINDINFO*,
                                     LPCOLESTR, LPCOLESTR redirect, UINT) override {
    if (!moniker) return S_OK;
    LPOLESTR name = nullptr;
    if (FAILED(moniker->GetDisplayName(context, nullptr, &name)) || !name) return S_OK;
    std::wstring url(name);
    CoTaskMemFree(name);
    if (!offered(url, redirect) || !hooks_.chooseTarget) return S_OK;
    std::optional<std::wstring> target = hooks_.chooseTarget(suggestedDownloadName(url));
    if (target && !target->empty() && hooks_.save) hooks_.save(url, *target);
    return S_OK;
  }

 private:
  ~DownloadManager() = default;

  // Whether the download is offered to the user at all: started by a
  // document of the start origin, from an address of the start origin, and
  // after a redirect to one.
  bool offered(const std::wstring& url, LPCOLESTR redirect) const {
    if (!hooks_.startedByStartOrigin || !hooks_.startedByStartOrigin()) return false;
    if (!hooks_.sourceAllowed || !hooks_.sourceAllowed(url)) return false;
    return !redirect || !*redirect || hooks_.sourceAllowed(redirect);
  }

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

}  // namespace zq::win32
