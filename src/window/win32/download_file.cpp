#include "window/win32/download_file.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <urlmon.h>
// After windows.h.
#include <aclapi.h>

#include <atomic>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/win32/com_ptr.h"
#include "platform/win32/com_scope.h"
#include "platform/win32/held_folder_walk.h"
#include "platform/win32/items_below.h"
#include "platform/win32/nt_file.h"
#include "platform/win32/page_path.h"
#include "platform/win32/wide.h"
#include "platform/win32/write_all.h"

namespace zq::win32 {
namespace {

// Watches a fetch: a redirect to an address that the rules do not allow
// ends it before anything of that address is read.
class RedirectWatch final : public IBindStatusCallback {
 public:
  explicit RedirectWatch(const TrustedDocument& allowed) : allowed_(allowed) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback)) {
      *object = static_cast<IBindStatusCallback*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the stack of the fetch, which returns before it goes.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

  HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnProgress(ULONG, ULONG, ULONG status, LPCWSTR text) override {
    if (status == BINDSTATUS_REDIRECTING && !(text && allowed_ && allowed_(text))) {
      refused_ = true;
      return E_ABORT;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD*, BINDINFO*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

  bool refused() const { return refused_; }

 private:
  std::atomic<ULONG> refs_{1};
  const TrustedDocument& allowed_;
  bool refused_ = false;
};

using OpenStream = HRESULT(WINAPI*)(LPUNKNOWN, LPCWSTR, LPSTREAM*, DWORD, LPBINDSTATUSCALLBACK);

// Reads `url` into the open file `file`, through every redirect that
// `allowed` takes.
Error fetchInto(const std::wstring& url, const TrustedDocument& allowed, HANDLE file,
                const std::string& context) {
  // The URL library comes from the system folder only, and only when a
  // download is saved: it is not among the libraries that the system always
  // takes from there, and the elevated program imports none that it is not.
  HMODULE library = LoadLibraryExW(L"urlmon.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!library) return lastError("urlmon");
  const auto open = reinterpret_cast<OpenStream>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, "URLOpenBlockingStreamW")));
  Error error;
  {
    RedirectWatch watch(allowed);
    ComPtr<IStream> stream;
    HRESULT hr = open ? open(nullptr, url.c_str(), stream.put(), 0, &watch) : E_FAIL;
    if (watch.refused()) {
      error = Error::make(context + ": redirected to another origin");
    } else if (FAILED(hr) || !stream) {
      error = systemError(static_cast<unsigned long>(hr), context);
    }
    std::vector<char> buffer(1 << 16);
    while (!error) {
      ULONG got = 0;
      hr = stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got);
      if (FAILED(hr)) error = systemError(static_cast<unsigned long>(hr), context);
      if (error || got == 0) break;
      error = writeAll(file, buffer.data(), got, context);
      if (hr == S_FALSE) break;
    }
  }
  FreeLibrary(library);
  return error;
}

// The Mark of the Web: the file's Zone.Identifier stream, opened relative to
// the file's own handle, says that it came from the Internet and where from,
// so the shell and other programs treat it with the care such files get.
Error markFromTheInternet(HANDLE file, const std::wstring& url, const std::string& context) {
  RelativeOpen how;
  how.access = GENERIC_WRITE;
  how.disposition = FILE_OVERWRITE_IF;
  how.options = FILE_NON_DIRECTORY_FILE;
  FileHandle stream;
  if (Error e = openRelative(file, L":Zone.Identifier", how, stream, context)) return e;
  std::string text = "[ZoneTransfer]\r\nZoneId=3\r\n";
  // The address only when it holds nothing that would end its line.
  const std::string address = narrow(url);
  if (address.find_first_of("\r\n") == std::string::npos) text += "HostUrl=" + address + "\r\n";
  return writeAll(stream.get(), text.data(), text.size(), context);
}

}  // namespace

bool userMayWriteUnelevated(void* folder) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &raw)) return false;
  KernelHandle own(raw);
  // An elevated token's linked token is the same user's unelevated one (an
  // identification token, which is all a check needs).
  KernelHandle user;
  TOKEN_ELEVATION_TYPE type{};
  DWORD size = 0;
  if (GetTokenInformation(own.get(), TokenElevationType, &type, sizeof type, &size) &&
      type == TokenElevationTypeFull) {
    TOKEN_LINKED_TOKEN linked{};
    if (!GetTokenInformation(own.get(), TokenLinkedToken, &linked, sizeof linked, &size)) {
      return false;
    }
    user.reset(linked.LinkedToken);
  } else {
    HANDLE copy = nullptr;
    if (!DuplicateToken(own.get(), SecurityIdentification, &copy)) return false;
    user.reset(copy);
  }
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetSecurityInfo(folder, SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                          DACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION,
                      nullptr, nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS) {
    return false;
  }
  GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                             FILE_ALL_ACCESS};
  DWORD wanted = FILE_ADD_FILE;
  MapGenericMask(&wanted, &mapping);
  PRIVILEGE_SET privileges{};
  DWORD privilegesSize = sizeof privileges;
  DWORD granted = 0;
  BOOL allowed = FALSE;
  const BOOL checked = AccessCheck(sd, user.get(), wanted, &mapping, &privileges, &privilegesSize,
                                   &granted, &allowed);
  LocalFree(sd);
  return checked && allowed;
}

std::optional<std::wstring> downloadsFolder() {
  PWSTR path = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &path)) || !path) {
    CoTaskMemFree(path);
    return std::nullopt;
  }
  std::wstring folder(path);
  CoTaskMemFree(path);
  return folder;
}

std::optional<std::wstring> askSaveTarget(void* owner, const std::wstring& suggestedName) {
  ComScope com;
  ComPtr<IFileSaveDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileSaveDialog, dialog.putVoid()))) {
    return std::nullopt;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_NOREADONLYRETURN |
                     FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR | FOS_DONTADDTORECENT);
  if (std::optional<std::wstring> downloads = downloadsFolder()) {
    ComPtr<IShellItem> start;
    // SetFolder, not SetDefaultFolder: the folder that the dialog remembers
    // does not take its place.
    if (SUCCEEDED(SHCreateItemFromParsingName(downloads->c_str(), nullptr, IID_IShellItem,
                                              start.putVoid()))) {
      dialog->SetFolder(start.get());
    }
  }
  dialog->SetFileName(suggestedName.c_str());
  if (FAILED(dialog->Show(static_cast<HWND>(owner)))) return std::nullopt;
  ComPtr<IShellItem> chosen;
  if (FAILED(dialog->GetResult(chosen.put())) || !chosen) return std::nullopt;
  PWSTR path = nullptr;
  if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return std::nullopt;
  std::wstring out(path);
  CoTaskMemFree(path);
  return out;
}

Error saveUrlToFile(const std::wstring& url, const std::wstring& target, const SaveRules& rules) {
  const std::string context = narrow(target);
  const std::size_t cut = target.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return systemError(ERROR_BAD_PATHNAME, context);
  const std::wstring name = target.substr(cut + 1);
  if (!isSingleElement(name) || name.find(L':') != std::wstring::npos) {
    return systemError(ERROR_INVALID_NAME, context);
  }
  if (!rules.sourceAllowed || !rules.sourceAllowed(url)) {
    return Error::make(context + ": not from the start origin");
  }

  PagePathOpen how;
  how.access = kHoldAccess | READ_CONTROL;
  how.share = kHoldShare;
  how.folder = true;
  FileHandle folder;
  std::wstring folderFinal;
  // "C:\" keeps its separator: the folder is the drive's root.
  const std::wstring folderPath = target.substr(0, cut == 2 ? cut + 1 : cut);
  if (Error e = openPagePath(narrow(folderPath), how, folder, &folderFinal)) return e;
  if (!rules.userMayWrite || !rules.userMayWrite(folder.get())) {
    return Error::make(narrow(folderPath) + ": a folder that the user could not write in");
  }

  FileHandle file;
  std::wstring partName;
  if (Error e = createBeside(folder.get(), folderFinal, L"." + name.substr(0, 100) + L".part-",
                             GENERIC_WRITE, file, partName, context)) {
    return e;
  }
  Error error = fetchInto(url, rules.sourceAllowed, file.get(), context);
  if (!error) {
    // A file system without streams keeps no mark; the file is still the
    // user's choice.
    if (Error mark = markFromTheInternet(file.get(), url, context)) {
      std::fprintf(stderr, "%s: no Mark of the Web: %s\n", context.c_str(), mark.text().c_str());
    }
    if (!FlushFileBuffers(file.get())) error = lastError(context);
  }
  if (!error) error = renameInto(file.get(), folder.get(), name, true, context);
  // The failure told is the fetch's or the rename's; the new file is the
  // host's own.
  if (error) ignoreFailure(markForRemoval(file.get(), context));
  return error;
}

}  // namespace zq::win32
