#include "window/win32/control_site.h"

#include <windows.h>

#include <docobj.h>
#include <downloadmgr.h>
#include <mshtmhst.h>
#include <ole2.h>
#include <oleauto.h>
#include <servprov.h>
#include <urlmon.h>

#include <atomic>
#include <new>
#include <utility>

#include "platform/win32/com_ptr.h"
#include "window/win32/shortcut_rule.h"

namespace zq::win32 {
namespace {

// The command group in which the engine asks its host about script errors
// (CGID_DocHostCommandHandler).
constexpr GUID kDocHostCommandGroup = {
    0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};

// The container side of the control: client site, in-place site and frame,
// UI handler and command target in one object, as the engine expects to find
// them through QueryInterface on the client site.
class Site final : public IOleClientSite,
                   public IOleInPlaceSite,
                   public IOleInPlaceFrame,
                   public IDocHostUIHandler,
                   public IOleCommandTarget,
                   public IServiceProvider {
 public:
  Site(HWND parent, IDispatch* external, SiteEvents events)
      : parent_(parent), events_(std::move(events)) {
    if (external) external->AddRef();
    external_ = ComPtr<IDispatch>(external);
  }

  // Cuts the ties to the window and the external object when the control is
  // released; the engine may hold the site a little longer.
  void detach() {
    parent_ = nullptr;
    inPlace_.reset();
    external_.reset();
    // A dialog of the page that is still up when the control goes leaves
    // no count behind.
    while (modelessDisabled_ > 0) {
      --modelessDisabled_;
      if (events_.modeless) events_.modeless(true);
    }
    events_ = {};
  }

  void setInPlaceObject(ComPtr<IOleInPlaceObject> inPlace) { inPlace_ = std::move(inPlace); }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite)) {
      *object = static_cast<IOleClientSite*>(this);
    } else if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceSite)) {
      *object = static_cast<IOleInPlaceSite*>(this);
    } else if (IsEqualIID(riid, IID_IOleInPlaceUIWindow) ||
               IsEqualIID(riid, IID_IOleInPlaceFrame)) {
      *object = static_cast<IOleInPlaceFrame*>(this);
    } else if (IsEqualIID(riid, IID_IDocHostUIHandler)) {
      *object = static_cast<IDocHostUIHandler*>(this);
    } else if (IsEqualIID(riid, IID_IOleCommandTarget)) {
      *object = static_cast<IOleCommandTarget*>(this);
    } else if (IsEqualIID(riid, IID_IServiceProvider)) {
      *object = static_cast<IServiceProvider*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IOleClientSite
  HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override {
    if (container) *container = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow (shared by the in-place site and the frame)
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = parent_;
    return parent_ ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return parent_ ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc,
                                             LPRECT position, LPRECT clip,
                                             LPOLEINPLACEFRAMEINFO info) override {
    if (frame) {
      *frame = static_cast<IOleInPlaceFrame*>(this);
      AddRef();
    }
    if (doc) *doc = nullptr;
    RECT client{};
    if (parent_) GetClientRect(parent_, &client);
    if (position) *position = client;
    if (clip) *clip = client;
    if (info) {
      info->cb = sizeof(OLEINPLACEFRAMEINFO);
      info->fMDIApp = FALSE;
      info->hwndFrame = parent_;
      info->haccel = nullptr;
      info->cAccelEntries = 0;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT position) override {
    if (inPlace_ && position) inPlace_->SetObjectRects(position, position);
    return S_OK;
  }

  // IOleInPlaceUIWindow / IOleInPlaceFrame: the window has no toolbars,
  // menus or status bar to share.
  HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override {
    return INPLACE_E_NOTOOLSPACE;
  }
  HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return OLE_E_INVALIDRECT; }
  HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
  // Called by the engine around its own modal dialogs (alert, confirm,
  // prompt), through the frame and the UI handler alike. Each FALSE is
  // matched by a later TRUE; a TRUE without one is ignored.
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL enable) override {
    if (!enable) {
      ++modelessDisabled_;
      if (events_.modeless) events_.modeless(false);
    } else if (modelessDisabled_ > 0) {
      --modelessDisabled_;
      if (events_.modeless) events_.modeless(true);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  // IDocHostUIHandler
  HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
    return S_OK;  // handled: no menu of the engine's own
  }
  HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* info) override {
    if (!info) return E_POINTER;
    info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_NO3DOUTERBORDER;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    info->pchHostCss = nullptr;
    info->pchHostNS = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                   IOleInPlaceFrame*, IOleInPlaceUIWindow*) override {
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE HideUI() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UpdateUI() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override {
    return S_OK;
  }
  // S_OK swallows the key: the engine does not act on it and the window's
  // loop does not pass it on.
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG msg, const GUID*, DWORD) override {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return S_FALSE;
    KeyPress press;
    press.key = static_cast<unsigned>(msg->wParam);
    press.ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    press.alt = msg->message == WM_SYSKEYDOWN || (GetKeyState(VK_MENU) & 0x8000) != 0;
    press.shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (press.key == VK_BACK && events_.focusInEditable) {
      press.inEditableField = events_.focusInEditable();
    }
    return isSwallowedShortcut(press) ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR* key, DWORD) override {
    if (key) *key = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget*, IDropTarget** target) override {
    if (target) *target = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetExternal(IDispatch** dispatch) override {
    if (!dispatch) return E_POINTER;
    *dispatch = external_.get();
    if (!external_) return S_FALSE;
    external_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject*, IDataObject** out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }

  // IOleCommandTarget: a script error is handled here, silently, and the
  // page's scripts keep running.
  HRESULT STDMETHODCALLTYPE QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) override {
    return OLECMDERR_E_UNKNOWNGROUP;
  }
  HRESULT STDMETHODCALLTYPE Exec(const GUID* group, DWORD command, DWORD, VARIANT*,
                                 VARIANT* out) override {
    if (!group || !IsEqualGUID(*group, kDocHostCommandGroup)) return OLECMDERR_E_UNKNOWNGROUP;
    if (command != OLECMDID_SHOWSCRIPTERROR) return OLECMDERR_E_NOTSUPPORTED;
    if (out) {
      VariantClear(out);
      out->vt = VT_BOOL;
      out->boolVal = VARIANT_TRUE;
    }
    return S_OK;
  }

  // IServiceProvider: the site's own download manager, so that the engine
  // never saves a download by itself, and its own security manager, so that
  // the user's zone settings decide nothing; every other service is the
  // engine's.
  HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The services' identifiers are their interfaces' (SID_SDownloadManager,
    // SID_SInternetSecurityManager). A detached site's hooks are empty: its
    // download manager drops every download, and its security manager
    // takes no document for the start origin's.
    ComPtr<IUnknown> manager;
    if (IsEqualGUID(service, __uuidof(IDownloadManager))) {
      manager = ComPtr<IUnknown>(newDownloadManager(events_.downloads));
    } else if (IsEqualGUID(service, IID_IInternetSecurityManager)) {
      manager = ComPtr<IUnknown>(newSecurityManager(events_.trustedDocument));
    } else {
      return E_NOINTERFACE;
    }
    if (!manager) return E_OUTOFMEMORY;
    return manager->QueryInterface(riid, object);
  }

 private:
  ~Site() { detach(); }

  std::atomic<ULONG> refs_{1};
  HWND parent_;
  ComPtr<IDispatch> external_;
  ComPtr<IOleInPlaceObject> inPlace_;
  SiteEvents events_;
  int modelessDisabled_ = 0;
};

}  // namespace

IOleClientSite* newControlSite(void* parent, IDispatch* external, SiteEvents events) {
  return new (std::nothrow) Site(static_cast<HWND>(parent), external, std::move(events));
}

void setSiteInPlaceObject(IOleClientSite* site, IOleInPlaceObject* inPlace) {
  if (!site) return;
  if (inPlace) inPlace->AddRef();
  static_cast<Site*>(site)->setInPlaceObject(ComPtr<IOleInPlaceObject>(inPlace));
}

void detachControlSite(IOleClientSite* site) {
  if (site) static_cast<Site*>(site)->detach();
}

}  // namespace zq::win32
