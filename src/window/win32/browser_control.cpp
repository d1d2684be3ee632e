/*
 * Hosts the system's web browser control through OLE in a parent window, and queries or scripts
 * its current document. Creation builds up COM state step by step, from site and event sink
 * through activation to the event connection, and closing takes it down, also after a creation
 * that stopped halfway. The operations check for the interface they need, so after closing they
 * fail or do nothing. The document is fetched anew for each query, because navigation replaces it.
 */
#include "window/win32/browser_control.h"

#include <windows.h>

#include <docobj.h>
#include <exdisp.h>
#include <mshtmhst.h>
#include <mshtml.h>
#include <ole2.h>
#include <oleauto.h>
#include <servprov.h>

#include <atomic>
#include <cwctype>
#include <new>
#include <utility>

#include "platform/win32/com_ptr.h"
#include "platform/win32/wide.h"
#include "window/win32/bstr.h"
#include "window/win32/control_site.h"
#include "window/win32/script_eval.h"

namespace zq::win32 {
namespace {

std::string hresultText(const char* what, HRESULT hr) {
  return systemError(static_cast<unsigned long>(hr), what).text();
}

}  // namespace

// Filled in stages by create and emptied by close, so a null pointer means that its stage was not
// reached or is already undone.
struct BrowserControl::Impl {
  HWND parent = nullptr;
  ComPtr<IOleClientSite> site;
  ComPtr<IOleObject> object;
  ComPtr<IOleInPlaceObject> inPlace;
  ComPtr<IWebBrowser2> browser;
  ComPtr<IDispatch> eventSink;
  ComPtr<IConnectionPoint> eventPoint;
  // Has a meaning only while eventPoint is set: Advise fills it in and Unadvise needs it back.
  DWORD eventCookie = 0;

  // Gives null when the control is closed, when nothing is loaded, or when the loaded document is
  // not an HTML one, since the interface query then leaves `html` empty.
  ComPtr<IHTMLDocument2> document() const {
    ComPtr<IHTMLDocument2> html;
    if (!browser) return html;
    ComPtr<IDispatch> doc;
    if (FAILED(browser->get_Document(doc.put())) || !doc) return html;
    doc->QueryInterface(IID_IHTMLDocument2, html.putVoid());
    return html;
  }
};

BrowserControl::BrowserControl(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

BrowserControl::~BrowserControl() { close(); }

std::unique_ptr<BrowserControl> BrowserControl::create(void* parent, IDispatch* external,
                                                       SiteEvents siteEvents,
                                                       BrowserEvents browserEvents,
                                                       std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->parent = static_cast<HWND>(parent);
  impl->site = ComPtr<IOleClientSite>(newControlSite(parent, external, std::move(siteEvents)));
  impl->eventSink = ComPtr<IDispatch>(newBrowserEventSink(std::move(browserEvents)));
  if (!impl->site || !impl->eventSink) {
    error = "out of memory";
    return nullptr;
  }
  // From here on the control owns resources: `control` releases them on
  // every way out.
  std::unique_ptr<BrowserControl> control(new BrowserControl(std::move(impl)));
  Impl& c = *control->impl_;

  HRESULT hr = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                c.object.putVoid());
  if (FAILED(hr)) {
    error = hresultText("browser control", hr);
    return nullptr;
  }
  hr = c.object->SetClientSite(c.site.get());
  if (FAILED(hr)) {
    error = hresultText("browser control site", hr);
    return nullptr;
  }
  // Tells the object that it is embedded in a container, which OLE's reference counting for
  // embedded objects relies on.
  OleSetContainedObject(c.object.get(), TRUE);

  RECT client{};
  GetClientRect(c.parent, &client);
  // Activation talks to the container through the client site, so the site has to be set before
  // this.
  hr = c.object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, c.site.get(), 0, c.parent, &client);
  if (FAILED(hr)) {
    error = hresultText("browser control activation", hr);
    return nullptr;
  }
  // A missing interface here does not fail the creation; fitToParent then does nothing.
  if (SUCCEEDED(c.object->QueryInterface(IID_IOleInPlaceObject, c.inPlace.putVoid()))) {
    setSiteInPlaceObject(c.site.get(), c.inPlace.get());
  }
  hr = c.object->QueryInterface(IID_IWebBrowser2, c.browser.putVoid());
  if (FAILED(hr)) {
    error = hresultText("browser control interface", hr);
    return nullptr;
  }
  // Without its events the control would open new windows of its own and
  // load frames of any origin.
  setTopLevelBrowser(c.eventSink.get(), c.browser.get());
  ComPtr<IConnectionPointContainer> points;
  hr = c.browser->QueryInterface(IID_IConnectionPointContainer, points.putVoid());
  if (SUCCEEDED(hr)) hr = points->FindConnectionPoint(DIID_DWebBrowserEvents2, c.eventPoint.put());
  // The sink was given the top-level browser before this call, so it already has it when the first
  // event arrives.
  if (SUCCEEDED(hr)) hr = c.eventPoint->Advise(c.eventSink.get(), &c.eventCookie);
  if (FAILED(hr)) {
    // Without this reset, the destructor's close would call Unadvise with a cookie that was never
    // handed out.
    c.eventPoint.reset();
    error = hresultText("browser control events", hr);
    return nullptr;
  }
  control->fitToParent();
  return control;
}

Error BrowserControl::navigate(const std::string& url) {
  if (!impl_->browser) return Error::make("navigate: the browser control is closed");
  std::wstring wide = widen(url.empty() ? std::string("about:blank") : url);
  const Bstr address(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
  if (!address) return Error::make("navigate: out of memory");
  // One empty variant serves for the flags, target frame, post data and headers, which asks for
  // the default of each.
  VARIANT empty;
  VariantInit(&empty);
  HRESULT hr = impl_->browser->Navigate(address.get(), &empty, &empty, &empty, &empty);
  if (FAILED(hr)) return systemError(static_cast<unsigned long>(hr), "navigate " + url);
  return {};
}

void BrowserControl::fitToParent() {
  if (!impl_->inPlace || !impl_->parent) return;
  RECT client{};
  GetClientRect(impl_->parent, &client);
  // The first rectangle is the control's position and the second its clipping area; both are the
  // whole client area.
  impl_->inPlace->SetObjectRects(&client, &client);
}

void BrowserControl::focus() {
  if (!impl_->object || !impl_->parent) return;
  RECT client{};
  GetClientRect(impl_->parent, &client);
  // In-place activation from create only shows the control; UI activation also lets it take the
  // keyboard focus.
  impl_->object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, impl_->site.get(), 0, impl_->parent, &client);
}

bool BrowserControl::translateAccelerator(void* msg) {
  if (!impl_->browser || !msg) return false;
  auto* message = static_cast<MSG*>(msg);
  // Mouse, paint and other messages are never offered to the page; both ends of the keyboard range
  // are included.
  if (message->message < WM_KEYFIRST || message->message > WM_KEYLAST) return false;
  ComPtr<IOleInPlaceActiveObject> active;
  if (FAILED(impl_->browser->QueryInterface(IID_IOleInPlaceActiveObject, active.putVoid()))) {
    return false;
  }
  // S_FALSE means the control did not use the key, yet it counts as a success code. Testing with
  // SUCCEEDED would therefore swallow ordinary typing.
  return active->TranslateAccelerator(message) == S_OK;
}

namespace {

// The focused element of `doc`, followed into the frame that holds the focus
// (the document's own active element is then the frame), as deep as frames
// nest. Nothing when a frame's document cannot be read (another origin's).
ComPtr<IHTMLElement> focusedElement(ComPtr<IHTMLDocument2> doc) {
  // The top document is depth 0. A null inner document or nesting past depth 32 ends the loop
  // without an element.
  for (int depth = 0; doc && depth <= 32; ++depth) {
    ComPtr<IHTMLElement> active;
    if (FAILED(doc->get_activeElement(active.put())) || !active) return {};
    ComPtr<IHTMLFrameBase2> frame;
    // An element without the frame interface is an ordinary one, so the search ends here.
    if (FAILED(active->QueryInterface(IID_IHTMLFrameBase2, frame.putVoid())) || !frame) {
      return active;
    }
    ComPtr<IHTMLWindow2> window;
    if (FAILED(frame->get_contentWindow(window.put())) || !window) return {};
    ComPtr<IHTMLDocument2> inner;
    if (FAILED(window->get_document(inner.put()))) return {};
    doc = inner;
  }
  return {};
}

}  // namespace

bool BrowserControl::focusInEditable() const {
  ComPtr<IHTMLElement> active = focusedElement(impl_->document());
  if (!active) return false;
  ComPtr<IHTMLElement3> element3;
  // Asked first because any element can be editable, a div for instance. If the interface is
  // missing, the tag name decides.
  if (SUCCEEDED(active->QueryInterface(__uuidof(IHTMLElement3), element3.putVoid()))) {
    VARIANT_BOOL editable = VARIANT_FALSE;
    if (SUCCEEDED(element3->get_isContentEditable(&editable)) && editable) return true;
  }
  Bstr tag;
  if (FAILED(active->get_tagName(tag.put())) || !tag) return false;
  std::wstring name(tag.get(), SysStringLen(tag.get()));
  // Upper case makes the comparison independent of how the document reports tag names.
  for (wchar_t& ch : name) ch = static_cast<wchar_t>(towupper(ch));
  if (name == L"TEXTAREA") return true;
  if (name != L"INPUT") return false;
  ComPtr<IHTMLInputElement> input;
  if (FAILED(active->QueryInterface(IID_IHTMLInputElement, input.putVoid()))) return false;
  Bstr type;
  if (FAILED(input->get_type(type.put())) || !type) return true;  // text by default
  std::wstring kind(type.get(), SysStringLen(type.get()));
  for (wchar_t& ch : kind) ch = static_cast<wchar_t>(towlower(ch));
  // Lists the kinds that take no typed text, so an unlisted one, such as email, counts as a text
  // field.
  for (const wchar_t* notText : {L"button", L"checkbox", L"radio", L"submit", L"reset", L"image",
                                 L"file", L"hidden", L"range", L"color"}) {
    if (kind == notText) return false;
  }
  return true;
}

namespace {

// Frames nest no deeper than this; a deeper one counts as unreadable.
constexpr int kMostFrameDepth = 32;

// Adds the addresses of `doc`'s frames and of every frame nested in them.
// False when one of them cannot be read.
bool addFrameUrls(IHTMLDocument2* doc, int depth, std::vector<std::string>& urls) {
  if (depth > kMostFrameDepth) return false;
  ComPtr<IHTMLFramesCollection2> frames;
  if (FAILED(doc->get_frames(frames.put())) || !frames) return false;
  long count = 0;
  if (FAILED(frames->get_length(&count))) return false;
  for (long i = 0; i < count; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    VARIANT item;
    VariantInit(&item);
    // The returned variant owns a reference to the frame's window. Failures are carried in `hr`
    // instead of returning at once, so that the VariantClear below is reached either way.
    HRESULT hr = frames->item(&index, &item);
    ComPtr<IServiceProvider> services;
    if (SUCCEEDED(hr) && item.vt == VT_DISPATCH && item.pdispVal) {
      hr = item.pdispVal->QueryInterface(IID_IServiceProvider, services.putVoid());
    } else {
      hr = E_FAIL;
    }
    VariantClear(&item);
    // A frame's document of another origin is out of reach; its browser
    // still tells where it is.
    ComPtr<IWebBrowser2> frame;
    if (SUCCEEDED(hr)) {
      hr = services->QueryService(IID_IWebBrowserApp, IID_IWebBrowser2, frame.putVoid());
    }
    Bstr url;
    if (SUCCEEDED(hr) && frame) hr = frame->get_LocationURL(url.put());
    if (FAILED(hr) || !frame) return false;
    // A null BSTR stands for an empty string, so such a frame adds an empty address instead of
    // failing.
    urls.push_back(
        narrow(std::wstring_view(url ? url.get() : L"", url ? SysStringLen(url.get()) : 0)));
    // The frames inside it: a call may come from any of them.
    ComPtr<IDispatch> inner;
    // Failing leaves the addresses found so far in `urls`; frameUrls discards them, because a
    // partial list would hide a frame.
    if (FAILED(frame->get_Document(inner.put()))) return false;
    if (!inner) continue;  // nothing loaded there yet
    ComPtr<IHTMLDocument2> innerDoc;
    if (FAILED(inner->QueryInterface(IID_IHTMLDocument2, innerDoc.putVoid())) || !innerDoc) {
      return false;
    }
    // A frame's address comes before those nested in it: frames A, holding A1, and B give A, A1,
    // B.
    if (!addFrameUrls(innerDoc.get(), depth + 1, urls)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> BrowserControl::frameUrls() const {
  std::vector<std::string> urls;
  ComPtr<IHTMLDocument2> doc = impl_->document();
  // An empty list says that there are no frames to report, while nullopt below says that they
  // could not all be read.
  if (!doc) return urls;
  if (!addFrameUrls(doc.get(), 0, urls)) return std::nullopt;
  return urls;
}

std::optional<std::string> BrowserControl::documentUrl() const {
  ComPtr<IHTMLDocument2> doc = impl_->document();
  if (!doc) return std::nullopt;
  Bstr url;
  if (FAILED(doc->get_URL(url.put()))) return std::nullopt;
  return narrow(std::wstring_view(url ? url.get() : L"", url ? SysStringLen(url.get()) : 0));
}

bool BrowserControl::eval(std::string_view script) {
  ComPtr<IHTMLDocument2> doc = impl_->document();
  if (!doc) return false;
  ComPtr<IDispatch> scriptObject;
  // The script object is the document's global scope, through which the script is run.
  if (FAILED(doc->get_Script(scriptObject.put())) || !scriptObject) return false;
  return evalInScriptObject(scriptObject.get(), script);
}

// Each pointer is tested and then reset, which lets this run after a partial creation and again
// from the destructor.
void BrowserControl::close() {
  if (!impl_) return;
  Impl& c = *impl_;
  // Events are disconnected first, so that none reaches the owner while the control is being taken
  // down.
  if (c.eventPoint) {
    c.eventPoint->Unadvise(c.eventCookie);
    c.eventPoint.reset();
  }
  if (c.eventSink) {
    // Detaching comes before the release because others may still hold references to the sink and
    // keep it alive.
    detachBrowserEventSink(c.eventSink.get());
    c.eventSink.reset();
  }
  c.browser.reset();
  // Deactivation and closing call back into the site, so the site is detached only after both.
  if (c.inPlace) c.inPlace->InPlaceDeactivate();
  c.inPlace.reset();
  if (c.object) {
    c.object->Close(OLECLOSE_NOSAVE);
    // Makes the object drop its reference to the site before the site is detached below.
    c.object->SetClientSite(nullptr);
    c.object.reset();
  }
  if (c.site) {
    detachControlSite(c.site.get());
    c.site.reset();
  }
  c.parent = nullptr;
}

}  // namespace zq::win32
