#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include "platform/unique_handle.h"
#include "platform/win32/com_scope.h"
#include "platform/win32/wide.h"
#include "window/win32/folder_dialog.h"

namespace zq::win32 {
namespace {

// An item list that the shell allocated.
struct ItemListTraits {
  using Value = PIDLIST_ABSOLUTE;
  static Value invalid() { return nullptr; }
  static void close(Value list) { CoTaskMemFree(list); }
};
using ItemList = platform::UniqueHandle<ItemListTraits>;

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

  const ItemList item(SHBrowseForFolderW(&info));
  if (!item) return std::nullopt;

  wchar_t path[MAX_PATH] = {};
  if (!SHGetPathFromIDListW(item.get(), path) || path[0] == L'\0') return std::nullopt;
  return win32::narrow(path);
}

}  // namespace zq::win32
