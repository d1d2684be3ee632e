/*
 * Gives script one callable member and turns a call to it into a UTF-8 string for a sink. The
 * engine asks for the member's id by name, then calls by that id. The plain IDispatch route and
 * the IDispatchEx route both end in the private call(), and only the second can carry a caller to
 * look up. There the argument is checked, cut, measured and converted before the sink runs.
 */
#include "window/win32/external_dispatch.h"

#include <windows.h>

#include <dispex.h>
#include <oleauto.h>

#include <cwchar>
#include <new>
#include <string_view>
#include <utility>

#include "platform/win32/wide.h"
#include "window/win32/dispatch_object.h"

namespace zq::win32 {
namespace {

// GetIDsOfNames and GetDispID hand this id out, and call() accepts no other.
constexpr DISPID kInvokeId = 1;
constexpr const wchar_t* kInvokeName = L"invoke";

// The string held by `arg`, whether passed by value or by reference; false
// for every other kind of value.
bool stringArgument(const VARIANT& arg, std::wstring_view& out) {
  // The view borrows the caller's BSTR, so it is good only while the argument lives. One level of
  // VARIANT reference is followed: VT_BYREF | VT_VARIANT leading to a VT_BSTR gives the text,
  // while one leading to a number returns false.
  const VARIANT* v = &arg;
  if (v->vt == (VT_BYREF | VT_VARIANT)) {
    if (!v->pvarVal) return false;
    v = v->pvarVal;
  }
  BSTR text = nullptr;
  if (v->vt == VT_BSTR) {
    text = v->bstrVal;
  } else if (v->vt == (VT_BYREF | VT_BSTR)) {
    if (!v->pbstrVal) return false;
    text = *v->pbstrVal;
  } else {
    return false;
  }
  // A null BSTR is the empty string.
  UINT length = text ? SysStringLen(text) : 0;
  // The length comes from the BSTR, not from a terminator, so embedded NULs are still in the view
  // and call() has to cut at the first.
  out = std::wstring_view(text ? text : L"", length);
  return true;
}

class ExternalDispatch final : public DispatchObject<IDispatchEx> {
 public:
  ExternalDispatch(ExternalSink sink, CallerLookup lookup, std::uint64_t largestText)
      : sink_(std::move(sink)), lookup_(std::move(lookup)), largestText_(largestText) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, __uuidof(IDispatchEx))) {
      *object = static_cast<IDispatchEx*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (!names || !ids) return E_POINTER;
    if (count == 0) return E_INVALIDARG;
    HRESULT result = S_OK;
    // Every id starts as unknown, so names past the first need no further work: "invoke" plus one
    // parameter name gives the ids 1 and DISPID_UNKNOWN, with DISP_E_UNKNOWNNAME as the result.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    // The member name is compared exactly; the method takes no named
    // parameters, so every further name is unknown.
    if (names[0] && std::wcscmp(names[0], kInvokeName) == 0) {
      ids[0] = kInvokeId;
      if (count > 1) result = DISP_E_UNKNOWNNAME;
    } else {
      result = DISP_E_UNKNOWNNAME;
    }
    return result;
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO*, UINT*) override {
    return call(member, flags, params, result, nullptr);
  }

  // IDispatchEx: the engine calls through these, and passes the caller.
  HRESULT STDMETHODCALLTYPE GetDispID(BSTR name, DWORD, DISPID* id) override {
    if (!id) return E_POINTER;
    *id = DISPID_UNKNOWN;
    // The lookup flags are ignored, so a request for case-insensitive matching still finds only
    // the exact spelling.
    if (!name || std::wcscmp(name, kInvokeName) != 0) return DISP_E_UNKNOWNNAME;
    *id = kInvokeId;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE InvokeEx(DISPID member, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO*,
                                     IServiceProvider* caller) override {
    return call(member, flags, params, result, caller);
  }
  HRESULT STDMETHODCALLTYPE DeleteMemberByName(BSTR, DWORD) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE DeleteMemberByDispID(DISPID) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE GetMemberProperties(DISPID member, DWORD, DWORD* properties) override {
    if (!properties) return E_POINTER;
    *properties = 0;
    if (member != kInvokeId) return DISP_E_UNKNOWNNAME;
    *properties = fdexPropCannotGet | fdexPropCannotPut | fdexPropCannotPutRef |
                  fdexPropNoSideEffects | fdexPropCanCall | fdexPropCannotConstruct |
                  fdexPropCannotSourceEvents;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMemberName(DISPID member, BSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    if (member != kInvokeId) return DISP_E_UNKNOWNNAME;
    *name = SysAllocString(kInvokeName);
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE GetNextDispID(DWORD, DISPID member, DISPID* next) override {
    if (!next) return E_POINTER;
    *next = DISPID_UNKNOWN;
    // The enumeration has one step: DISPID_STARTENUM gives the member, and any other id ends it
    // with S_FALSE.
    if (member == DISPID_STARTENUM) {
      *next = kInvokeId;
      return S_OK;
    }
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetNameSpaceParent(IUnknown** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    return E_NOTIMPL;
  }

 private:
  ~ExternalDispatch() = default;

  HRESULT call(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result,
               IServiceProvider* caller) {
    if (member != kInvokeId) return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (result) VariantInit(result);  // the page sees undefined
    if (!params) return S_OK;
    // Named arguments (the script engine may pass `this` as one) come first
    // in rgvarg; only the positional ones count as the call's arguments.
    if (params->cArgs < params->cNamedArgs) return S_OK;
    UINT positional = params->cArgs - params->cNamedArgs;
    if (positional != 1 || !params->rgvarg) return S_OK;
    std::wstring_view text;
    // The positional argument follows the named ones: with cArgs 2 and cNamedArgs 1, one is
    // positional and sits at rgvarg[1].
    if (!stringArgument(params->rgvarg[params->cNamedArgs], text)) return S_OK;
    size_t nul = text.find(L'\0');
    if (nul != std::wstring_view::npos) text = text.substr(0, nul);
    // Measured before narrow() runs, so that an oversized text is refused without building its
    // UTF-8 copy.
    if (utf8Length(text) > largestText_) return S_OK;
    std::string utf8;
    try {
      utf8 = narrow(text);
    } catch (const std::bad_alloc&) {
      return S_OK;  // refused like a text above the limit
    }
    // No C++ exception may cross the COM boundary, so whatever the lookup or the sink throws
    // becomes an HRESULT.
    try {
      std::optional<std::string> callerUrl;
      if (caller && lookup_) callerUrl = lookup_(caller);
      if (sink_) sink_(utf8, callerUrl);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_UNEXPECTED;
    }
    return S_OK;
  }

  ExternalSink sink_;
  CallerLookup lookup_;
  std::uint64_t largestText_;
};

}  // namespace

IDispatch* newExternalDispatch(ExternalSink sink, CallerLookup lookup, std::uint64_t largestText) {
  return new (std::nothrow) ExternalDispatch(std::move(sink), std::move(lookup), largestText);
}

std::uint64_t utf8Length(std::wstring_view text) {
  std::uint64_t length = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Each UTF-16 unit adds the bytes that its code point takes in UTF-8: "a" adds 1, U+00E9 adds
    // 2, U+20AC adds 3.
    unsigned c = text[i];
    if (c < 0x80) {
      length += 1;
    } else if (c < 0x800) {
      length += 2;
    } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] < 0xE000) {
      // A high surrogate followed by a low one is a single code point: D83D DE00 adds 4, and the
      // extra step skips the second unit. A high surrogate at the end of the text, or a low one
      // alone, adds 3 below, the size of U+FFFD.
      length += 4;
      ++i;
    } else {
      length += 3;
    }
  }
  return length;
}

}  // namespace zq::win32
