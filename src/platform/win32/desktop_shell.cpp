/*
 * Walks from the shell's list of windows to the desktop's window, its browser, its view and the
 * view's background object, and from there to the shell's application object, which is asked to
 * run the program. Each step needs the interface that the step before it gave. A failure before
 * that last object is reached counts as no shell answering, which the caller may try again; a
 * later one is reported with the shell marked as having answered.
 */
#include "platform/win32/desktop_shell.h"

#include <windows.h>

#include <exdisp.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include "platform/win32/bstr.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/com_scope.h"
#include "platform/win32/wide.h"

namespace zq::win32 {
namespace {

DesktopStart noShell(const char* step, HRESULT hr) {
  DesktopStart start;
  start.error = systemError(static_cast<unsigned long>(hr), std::string("desktop shell: ") + step);
  return start;
}

// The variant only borrows the string: it must not go to VariantClear, which would free the string
// a second time, and `text` must outlive it.
VARIANT textVariant(const Bstr& text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text.get();  // still owned by `text`
  return v;
}

}  // namespace

DesktopStart startOnDesktop(const std::wstring& program, const std::wstring& parameters) {
  // Without a shell's desktop window no shell answers, and asking its
  // windows' server for it would wait for a server that never comes.
  if (GetShellWindow() == nullptr) return noShell("no desktop window", E_FAIL);
  // Declared before every interface pointer: locals are destroyed in reverse order, so each
  // Release runs while COM is still up on this thread.
  ComScope com;
  ComPtr<IShellWindows> windows;
  HRESULT hr = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                windows.putVoid());
  if (FAILED(hr)) return noShell("no shell windows", hr);

  VARIANT desktopLocation;
  VariantInit(&desktopLocation);
  desktopLocation.vt = VT_I4;
  desktopLocation.lVal = CSIDL_DESKTOP;
  VARIANT none;
  VariantInit(&none);
  long desktopWindow = 0;
  ComPtr<IDispatch> desktop;
  hr = windows->FindWindowSW(&desktopLocation, &none, SWC_DESKTOP, &desktopWindow,
                             SWFO_NEEDDISPATCH, desktop.put());
  // A success code such as S_FALSE would pass a FAILED test without a window, so only S_OK with an
  // object goes on; S_OK without one is reported as E_FAIL.
  if (hr != S_OK || !desktop) return noShell("no desktop window", hr == S_OK ? E_FAIL : hr);

  ComPtr<IServiceProvider> services;
  hr = desktop->QueryInterface(IID_IServiceProvider, services.putVoid());
  if (FAILED(hr)) return noShell("desktop services", hr);
  ComPtr<IShellBrowser> browser;
  hr = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.putVoid());
  if (FAILED(hr)) return noShell("desktop browser", hr);
  ComPtr<IShellView> view;
  hr = browser->QueryActiveShellView(view.put());
  if (FAILED(hr) || !view) return noShell("desktop view", FAILED(hr) ? hr : E_FAIL);
  ComPtr<IDispatch> background;
  hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.putVoid());
  if (FAILED(hr)) return noShell("desktop view object", hr);
  ComPtr<IShellFolderViewDual> folderView;
  hr = background->QueryInterface(IID_IShellFolderViewDual, folderView.putVoid());
  if (FAILED(hr)) return noShell("desktop folder view", hr);
  ComPtr<IDispatch> application;
  hr = folderView->get_Application(application.put());
  if (FAILED(hr) || !application) return noShell("shell application", FAILED(hr) ? hr : E_FAIL);
  ComPtr<IShellDispatch2> shell;
  hr = application->QueryInterface(IID_IShellDispatch2, shell.putVoid());
  if (FAILED(hr)) return noShell("shell dispatch", hr);

  DesktopStart start;
  start.shellAnswered = true;
  Bstr file(SysAllocString(program.c_str()));
  Bstr args(SysAllocString(parameters.c_str()));
  Bstr verb(SysAllocString(L"open"));
  // Empty parameters still give a non-null BSTR, so a null here means that the allocation failed.
  if (!file || !args || !verb) {
    start.error = systemError(ERROR_OUTOFMEMORY, "desktop shell");
    return start;
  }
  VARIANT vArgs = textVariant(args);
  VARIANT vVerb = textVariant(verb);
  VARIANT vFolder;  // the shell's own current folder
  VariantInit(&vFolder);
  VARIANT vShow;
  VariantInit(&vShow);
  vShow.vt = VT_I4;
  vShow.lVal = SW_SHOWNORMAL;
  hr = shell->ShellExecute(file.get(), vArgs, vFolder, vVerb, vShow);
  if (FAILED(hr)) {
    start.error = systemError(static_cast<unsigned long>(hr), narrow(program) + ": desktop shell");
  }
  return start;
}

}  // namespace zq::win32
