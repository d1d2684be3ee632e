#include "window/win32/browser_events.h"

#include <windows.h>

#include <exdisp.h>
#include <exdispid.h>
#include <oleauto.h>

#include <new>
#include <string_view>
#include <utility>

#include "platform/win32/com_ptr.h"
#include "platform/win32/wide.h"
#include "window/win32/dispatch_object.h"

namespace zq::win32 {
namespace {

// The argument `index` in the event's order (Invoke gets them reversed);
// null when the event brought fewer.
VARIANT* argument(DISPPARAMS* params, UINT count, UINT index) {
  if (!params || !params->rgvarg || params->cArgs != count || index >= count) return nullptr;
  return &params->rgvarg[count - 1 - index];
}

// The string of a BSTR argument, by value or by reference.
std::string stringOf(const VARIANT* v) {
  if (!v) return {};
  if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
  BSTR text = nullptr;
  if (v->vt == VT_BSTR) {
    text = v->bstrVal;
  } else if (v->vt == (VT_BYREF | VT_BSTR) && v->pbstrVal) {
    text = *v->pbstrVal;
  }
  if (!text) return {};
  return narrow(std::wstring_view(text, SysStringLen(text)));
}

// NewWindow3's flag for a window that the user's own action started
// (NWMF_USERINITED).
constexpr long kUserInitiated = 0x2;

// A 32-bit flags argument, by value or by reference; none when absent.
long flagsOf(const VARIANT* v) {
  if (!v) return 0;
  if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
  if (v->vt == VT_I4 || v->vt == VT_UI4) return v->lVal;
  if (v->vt == (VT_BYREF | VT_I4) && v->plVal) return *v->plVal;
  return 0;
}

// Sets a VARIANT_BOOL out-argument to true.
void setTrue(VARIANT* v) {
  if (v && v->vt == (VT_BYREF | VT_BOOL) && v->pboolVal) *v->pboolVal = VARIANT_TRUE;
}

class BrowserEventSink final : public DispatchObject<IDispatch> {
 public:
  explicit BrowserEventSink(BrowserEvents events) : events_(std::move(events)) {}

  void detach() {
    events_ = {};
    top_.reset();
  }

  // Holds the control's identity until detach: the control holds the sink
  // through its connection point, and the cycle ends when it is released.
  void setTop(IUnknown* browser) {
    top_.reset();
    if (browser) browser->QueryInterface(IID_IUnknown, top_.putVoid());
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, DIID_DWebBrowserEvents2)) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    try {
      if (member == DISPID_NEWWINDOW3) newWindow3(params);
      if (member == DISPID_BEFORENAVIGATE2) beforeNavigate2(params);
      if (member == DISPID_NAVIGATECOMPLETE2 || member == DISPID_DOCUMENTCOMPLETE) {
        arrived(params);
      }
    } catch (...) {
      // Nothing of the host's reaches the engine as an exception.
    }
    return S_OK;
  }

 private:
  ~BrowserEventSink() = default;

  // NewWindow3(ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl)
  void newWindow3(DISPPARAMS* params) {
    VARIANT* cancel = argument(params, 5, 1);
    if (!cancel) return;  // not the event's arguments
    setTrue(cancel);
    if (!events_.newWindowCancelled) return;
    const bool byUser = (flagsOf(argument(params, 5, 2)) & kUserInitiated) != 0;
    events_.newWindowCancelled(stringOf(argument(params, 5, 4)), stringOf(argument(params, 5, 3)),
                               byUser);
  }

  // BeforeNavigate2(pDisp, URL, Flags, TargetFrameName, PostData, Headers,
  // Cancel): a frame's navigation is cancelled unless the window allows it,
  // and so is the top level's.
  void beforeNavigate2(DISPPARAMS* params) {
    VARIANT* cancel = argument(params, 7, 6);
    VARIANT* browser = argument(params, 7, 0);
    if (!cancel || !browser) return;
    std::string url = stringOf(argument(params, 7, 1));
    if (isTopLevel(*browser)) {
      if (events_.topNavigationAllowed && !events_.topNavigationAllowed(url)) setTrue(cancel);
      return;
    }
    if (!events_.frameNavigationAllowed || !events_.frameNavigationAllowed(url)) setTrue(cancel);
  }

  // NavigateComplete2(pDisp, URL) and DocumentComplete(pDisp, URL): the
  // address that a document arrived at, after any server redirect.
  void arrived(DISPPARAMS* params) {
    VARIANT* browser = argument(params, 2, 0);
    if (!browser || !events_.documentMayStay || !events_.replaceDocument) return;
    IDispatch* named = dispatchOf(*browser);
    if (!named) return;
    const bool topLevel = isTopLevel(*browser);
    if (events_.documentMayStay(stringOf(argument(params, 2, 1)), topLevel)) return;
    events_.replaceDocument(named, topLevel);
  }

  static IDispatch* dispatchOf(const VARIANT& browser) {
    if (browser.vt == VT_DISPATCH) return browser.pdispVal;
    if (browser.vt == (VT_BYREF | VT_DISPATCH) && browser.ppdispVal) return *browser.ppdispVal;
    return nullptr;
  }

  bool isTopLevel(const VARIANT& browser) const {
    if (!top_) return false;
    IDispatch* named = dispatchOf(browser);
    if (!named) return false;
    ComPtr<IUnknown> identity;
    if (FAILED(named->QueryInterface(IID_IUnknown, identity.putVoid()))) return false;
    return identity.get() == top_.get();
  }

  BrowserEvents events_;
  ComPtr<IUnknown> top_;
};

}  // namespace

IDispatch* newBrowserEventSink(BrowserEvents events) {
  return new (std::nothrow) BrowserEventSink(std::move(events));
}

void setTopLevelBrowser(IDispatch* sink, IUnknown* browser) {
  if (sink) static_cast<BrowserEventSink*>(sink)->setTop(browser);
}

void detachBrowserEventSink(IDispatch* sink) {
  if (sink) static_cast<BrowserEventSink*>(sink)->detach();
}

}  // namespace zq::win32
