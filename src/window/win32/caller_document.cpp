/*
 * Turns a script caller's service provider into its document's address as narrow text, going from
 * provider to window to document.
 */
#include "window/win32/caller_document.h"

#include <windows.h>

#include <mshtml.h>
#include <oleauto.h>
#include <servprov.h>

#include <string_view>

#include "platform/win32/com_ptr.h"
#include "platform/win32/wide.h"
#include "window/win32/bstr.h"

namespace zq::win32 {

std::optional<std::string> callerDocumentUrl(IServiceProvider* caller) {
  if (!caller) return std::nullopt;
  ComPtr<IHTMLWindow2> window;
  if (FAILED(caller->QueryService(SID_SHTMLWindow, IID_IHTMLWindow2, window.putVoid())) ||
      !window) {
    return std::nullopt;
  }
  ComPtr<IHTMLDocument2> document;
  if (FAILED(window->get_document(document.put())) || !document) return std::nullopt;
  Bstr url;
  // A null BSTR conventionally means an empty string; here it yields nullopt.
  if (FAILED(document->get_URL(url.put())) || !url) return std::nullopt;
  // The length comes from the BSTR's own prefix, so an embedded null does not cut the address
  // short.
  return narrow(std::wstring_view(url.get(), SysStringLen(url.get())));
}

}  // namespace zq::win32
