#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include "platform/folder_dialog.h"
#include "platform/win32/wide.h"

namespace zq::platform {
namespace {

// Balances a successful CoInitializeEx on every way out. A thread that
// already runs COM in another model keeps it, and the chooser still works
// there.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

// An item list that the shell allocated.
class ItemList {
 public:
  explicit ItemList(PIDLIST_ABSOLUTE p) : p_(p) {}
  ~ItemList() { CoTaskMemFree(p_); }
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  PCIDLIST_ABSOLUTE get() const { return p_; }

 private:
  PIDLIST_ABSOLUTE p_;
};

// The new dialog style with its edit field: resizable, a button for a new
// folder, and a field for typing a folder's name.
constexpr UINT kFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
static_assert(kFlags == 0x50);

}  // namespace

std::optional<std::string> showFolderDialog(const std::string& title) {
  ComScope com;
  std::wstring text = win32::widen(title);
  wchar_t display[MAX_PATH] = {};

  BROWSEINFOW info{};
  info.hwndOwner = nullptr;  // not tied to the page's window, which stays usable
  info.pidlRoot = nullptr;   // the desktop
  info.pszDisplayName = display;
  info.lpszTitle = text.c_str();
  info.ulFlags = kFlags;

  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (chosen == nullptr) return std::nullopt;
  ItemList item(chosen);

  wchar_t path[MAX_PATH] = {};
  if (!SHGetPathFromIDListW(item.get(), path) || path[0] == L'\0') return std::nullopt;
  return win32::narrow(path);
}

}  // namespace zq::platform
