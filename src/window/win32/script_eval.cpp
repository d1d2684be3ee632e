/*
 * Runs script text in a document through a late-bound call to its global `eval`. The wrapped text
 * is widened into a BSTR, passed as the single argument of Invoke, and the outcome is reduced to a
 * bool; the script's own result is discarded.
 */
#include "window/win32/script_eval.h"

#include <windows.h>

#include <oleauto.h>

#include "platform/win32/wide.h"
#include "window/win32/bstr.h"
#include "window/window.h"

namespace zq::win32 {
namespace {

struct VariantHolder {
  VARIANT value;
  VariantHolder() { VariantInit(&value); }
  ~VariantHolder() { VariantClear(&value); }
};

// The exception record that the engine fills for a script that throws.
struct ExcepInfoHolder {
  // Zeroed because SysFreeString accepts null: a call that fills no record frees nothing.
  EXCEPINFO info{};
  ~ExcepInfoHolder() {
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
  }
};

}  // namespace

std::string wrapScript(std::string_view script) {
  // The later conversions go by length, so an embedded NUL would travel on into the BSTR; "a",
  // NUL, "b" becomes "a" here.
  size_t nul = script.find('\0');
  if (nul != std::string_view::npos) script = script.substr(0, nul);
  std::string wrapped;
  wrapped.reserve(kEvalPrefix.size() + script.size() + kEvalSuffix.size());
  wrapped.append(kEvalPrefix).append(script).append(kEvalSuffix);
  return wrapped;
}

bool evalInScriptObject(IDispatch* scriptObject, std::string_view script) {
  if (!scriptObject) return false;
  wchar_t evalName[] = L"eval";
  LPOLESTR names[] = {evalName};
  DISPID evalId = DISPID_UNKNOWN;
  if (FAILED(scriptObject->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &evalId))) {
    return false;
  }
  std::wstring wide = widen(wrapScript(script));
  const Bstr argument(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
  if (!argument) return false;

  // Deliberately not a VariantHolder: VariantClear would free the string that `argument` frees
  // too.
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_BSTR;
  arg.bstrVal = argument.get();  // still owned by `argument`
  DISPPARAMS params{&arg, nullptr, 1, 0};
  VariantHolder result;
  ExcepInfoHolder exception;
  UINT badArgument = 0;
  HRESULT hr = scriptObject->Invoke(evalId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                    &result.value, &exception.info, &badArgument);
  return SUCCEEDED(hr);
}

}  // namespace zq::win32
