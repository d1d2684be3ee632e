// The receiver of the control's events, called the way the control raises
// them, with the window's document policy put into them.

#include "window/win32/browser_events.h"

#include <windows.h>

#include <exdispid.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/com_ptr.h"
#include "window/win32/navigation_events.h"

namespace zq::win32 {
namespace {

// Raises NewWindow3(ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl) and
// gives the Cancel flag the sink left.
VARIANT_BOOL raiseNewWindow3(IDispatch* sink, const wchar_t* url, long flags,
                             const wchar_t* opener) {
  IDispatch* made = nullptr;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  BSTR address = SysAllocString(url);
  BSTR context = SysAllocString(opener);
  VARIANT args[5];  // reversed
  for (VARIANT& v : args) VariantInit(&v);
  args[4].vt = VT_BYREF | VT_DISPATCH;
  args[4].ppdispVal = &made;
  args[3].vt = VT_BYREF | VT_BOOL;
  args[3].pboolVal = &cancel;
  args[2].vt = VT_I4;
  args[2].lVal = flags;  // 0x6: user-initiated, first of the page
  args[1].vt = VT_BSTR;
  args[1].bstrVal = context;
  args[0].vt = VT_BSTR;
  args[0].bstrVal = address;
  DISPPARAMS params{args, nullptr, 5, 0};
  EXPECT_EQ(sink->Invoke(DISPID_NEWWINDOW3, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                         nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(made, nullptr);
  SysFreeString(address);
  SysFreeString(context);
  return cancel;
}

class BrowserEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BrowserEvents events;
    events.newWindowCancelled = [this](const std::string& url, const std::string& opener,
                                       bool byUser) {
      newWindows_.push_back(url + " from " + opener + (byUser ? " by the user" : ""));
    };
    sink_ = ComPtr<IDispatch>(newBrowserEventSink(events));
    ASSERT_TRUE(sink_);
  }
  void TearDown() override { detachBrowserEventSink(sink_.get()); }

  VARIANT_BOOL newWindow3(const wchar_t* url, long flags = 0x6,
                          const wchar_t* opener = L"https://own.example/index.html") {
    return raiseNewWindow3(sink_.get(), url, flags, opener);
  }

  ComPtr<IDispatch> sink_;
  std::vector<std::string> newWindows_;
};

TEST_F(BrowserEventsTest, EveryNewWindowIsCancelledAndReportedWithItsOpenerAndFlag) {
  EXPECT_EQ(newWindow3(L"https://example.com/a b"), VARIANT_TRUE);
  EXPECT_EQ(newWindow3(L"javascript:alert(1)", 0x4), VARIANT_TRUE);
  EXPECT_EQ(newWindow3(L"", 0x2, L"https://ads.example/"), VARIANT_TRUE);
  EXPECT_EQ(newWindows_,
            (std::vector<std::string>{
                "https://example.com/a b from https://own.example/index.html by the user",
                "javascript:alert(1) from https://own.example/index.html",
                " from https://ads.example/ by the user"}));
}

TEST_F(BrowserEventsTest, OtherEventsAndMalformedArgumentsDoNothing) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  for (DISPID id : {DISPID_NEWWINDOW3, DISPID_DOCUMENTCOMPLETE, DISPID_TITLECHANGE}) {
    EXPECT_EQ(sink_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr,
                            nullptr, nullptr),
              S_OK);
    EXPECT_EQ(sink_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, nullptr, nullptr,
                            nullptr, nullptr),
              S_OK);
  }
  EXPECT_TRUE(newWindows_.empty());
  // Once detached, the window hears nothing.
  detachBrowserEventSink(sink_.get());
  EXPECT_EQ(newWindow3(L"https://example.com/"), VARIANT_TRUE);
  EXPECT_TRUE(newWindows_.empty());
}

// Stands for the control or one of its frames in an event.
class FakeBrowser final : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
  ULONG refs = 1;
};

class FrameNavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BrowserEvents events;
    events.frameNavigationAllowed = [this](const std::string& url) {
      asked_.push_back(url);
      return url.rfind("https://own.example/", 0) == 0;
    };
    sink_ = ComPtr<IDispatch>(newBrowserEventSink(events));
    ASSERT_TRUE(sink_);
    setTopLevelBrowser(sink_.get(), &top_);
  }
  void TearDown() override {
    detachBrowserEventSink(sink_.get());
    sink_.reset();
    EXPECT_EQ(top_.refs, 1u);
    EXPECT_EQ(frame_.refs, 1u);
  }

  // Raises BeforeNavigate2(pDisp, URL, Flags, TargetFrameName, PostData,
  // Headers, Cancel) and gives the Cancel flag the sink left.
  VARIANT_BOOL beforeNavigate2(IDispatch* browser, const wchar_t* url) {
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT address;
    VariantInit(&address);
    address.vt = VT_BSTR;
    address.bstrVal = SysAllocString(url);
    VARIANT args[7];  // reversed
    for (VARIANT& v : args) VariantInit(&v);
    args[6].vt = VT_DISPATCH;
    args[6].pdispVal = browser;
    args[5].vt = VT_BYREF | VT_VARIANT;
    args[5].pvarVal = &address;
    VARIANT empty;
    VariantInit(&empty);
    for (int i = 1; i <= 4; ++i) {
      args[i].vt = VT_BYREF | VT_VARIANT;
      args[i].pvarVal = &empty;
    }
    args[0].vt = VT_BYREF | VT_BOOL;
    args[0].pboolVal = &cancel;
    DISPPARAMS params{args, nullptr, 7, 0};
    EXPECT_EQ(sink_->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                            &params, nullptr, nullptr, nullptr),
              S_OK);
    VariantClear(&address);
    return cancel;
  }

  FakeBrowser top_;
  FakeBrowser frame_;
  ComPtr<IDispatch> sink_;
  std::vector<std::string> asked_;
};

TEST_F(FrameNavigationTest, AFrameOfAnotherOriginIsCancelledTheTopLevelIsLeftAlone) {
  EXPECT_EQ(beforeNavigate2(&top_, L"https://elsewhere.example/"), VARIANT_FALSE);
  EXPECT_EQ(beforeNavigate2(&frame_, L"https://own.example/frame.html"), VARIANT_FALSE);
  EXPECT_EQ(beforeNavigate2(&frame_, L"https://ads.example/banner"), VARIANT_TRUE);
  // The top-level document's own navigations are the origin rule's business.
  EXPECT_EQ(asked_, (std::vector<std::string>{"https://own.example/frame.html",
                                              "https://ads.example/banner"}));
  // Once detached, no frame may load.
  detachBrowserEventSink(sink_.get());
  EXPECT_EQ(beforeNavigate2(&frame_, L"https://own.example/frame.html"), VARIANT_TRUE);
  EXPECT_EQ(asked_.size(), 2u);
}

// The document policy in the control's events: the start origin is
// https://own.example, and https://signin.example may be shown at the top.
class NavigationEventsTest : public FrameNavigationTest {
 protected:
  void SetUp() override {
    BrowserEvents events;
    DocumentPolicyHooks hooks;
    hooks.policy = [this] { return &policy_; };
    hooks.topDocument = [this] { return topDocument_; };
    hooks.handOff = [this](const std::string& url) { handedOff_.push_back(url); };
    hooks.startUrl = "https://own.example/index.html";
    applyDocumentPolicy(events, std::move(hooks));
    events.replaceDocument = [this](IDispatch* browser, bool) { emptied_.push_back(browser); };
    sink_ = ComPtr<IDispatch>(newBrowserEventSink(events));
    ASSERT_TRUE(sink_);
    setTopLevelBrowser(sink_.get(), &top_);
  }

  DocumentPolicy policy_{"https://own.example/index.html",
                         {"https://signin.example"},
                         DocumentPolicy::Frames::startOriginOnly};
  std::optional<std::string> topDocument_ = std::string("https://own.example/index.html");

  // Raises NavigateComplete2 or DocumentComplete(pDisp, URL).
  void arrived(DISPID event, IDispatch* browser, const wchar_t* url) {
    VARIANT address;
    VariantInit(&address);
    address.vt = VT_BSTR;
    address.bstrVal = SysAllocString(url);
    VARIANT args[2];  // reversed
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[1].vt = VT_DISPATCH;
    args[1].pdispVal = browser;
    args[0].vt = VT_BYREF | VT_VARIANT;
    args[0].pvarVal = &address;
    DISPPARAMS params{args, nullptr, 2, 0};
    EXPECT_EQ(sink_->Invoke(event, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                            nullptr, nullptr),
              S_OK);
    VariantClear(&address);
  }

  std::vector<std::string> handedOff_;
  std::vector<IDispatch*> emptied_;
};

TEST_F(NavigationEventsTest, TopLevelNavigationsToAnotherOriginAreCancelledAndHandedOn) {
  struct Case {
    const char* what;
    const char* topDocument;  // the document that asks; empty: none yet
    const wchar_t* url;
    VARIANT_BOOL cancelled;
    const char* handedOff;  // empty: nothing
  };
  const Case cases[] = {
      {"start origin", "https://own.example/index.html", L"https://own.example/next.html",
       VARIANT_FALSE, ""},
      {"sign-in hop", "https://own.example/index.html", L"https://signin.example/login",
       VARIANT_FALSE, ""},
      {"the start page empties itself", "https://own.example/index.html", L"about:blank",
       VARIANT_FALSE, ""},
      {"the sign-in hop empties the window", "https://signin.example/login", L"about:blank",
       VARIANT_TRUE, ""},
      {"another origin", "https://own.example/index.html", L"https://elsewhere.example/",
       VARIANT_TRUE, "https://elsewhere.example/"},
      {"user information", "https://own.example/index.html", L"http://own.example@elsewhere/",
       VARIANT_TRUE, "http://elsewhere/"},
      {"another origin, asked by the sign-in hop", "https://signin.example/login",
       L"https://elsewhere.example/", VARIANT_TRUE, ""},
      {"another origin, before any document", "", L"https://elsewhere.example/", VARIANT_TRUE, ""},
      {"a file", "https://own.example/index.html", L"file:///C:/Windows/win.ini", VARIANT_TRUE, ""},
      {"a scheme of the system", "https://own.example/index.html", L"ms-settings:display",
       VARIANT_TRUE, ""},
      {"an odd empty document", "https://own.example/index.html", L"about:blank?x", VARIANT_TRUE,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    policy_ = DocumentPolicy("https://own.example/index.html", {"https://signin.example"},
                             DocumentPolicy::Frames::startOriginOnly);
    topDocument_ = *c.topDocument ? std::optional<std::string>(c.topDocument) : std::nullopt;
    handedOff_.clear();
    EXPECT_EQ(beforeNavigate2(&top_, c.url), c.cancelled);
    EXPECT_EQ(handedOff_,
              *c.handedOff ? std::vector<std::string>{c.handedOff} : std::vector<std::string>{});
  }
  // A frame's navigation is never handed to the browser.
  handedOff_.clear();
  EXPECT_EQ(beforeNavigate2(&frame_, L"https://elsewhere.example/"), VARIANT_TRUE);
  EXPECT_TRUE(handedOff_.empty());
}

TEST_F(NavigationEventsTest, AStartPageThatKeepsLeavingReachesTheBrowserAFewTimes) {
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(beforeNavigate2(&top_, L"https://elsewhere.example/"), VARIANT_TRUE);
  }
  EXPECT_EQ(handedOff_.size(), DocumentPolicy::kMostHandOffs);
}

TEST_F(NavigationEventsTest, NewWindowsGoToTheBrowserOnlyByTheUsersHandFromTheStartOrigin) {
  struct Case {
    const char* what;
    const wchar_t* url;
    long flags;
    const wchar_t* opener;
    const char* handedOff;  // empty: nothing
  };
  const Case cases[] = {
      {"a clicked link of the start page", L"https://elsewhere.example/a b", 0x6,
       L"https://own.example/index.html", "https://elsewhere.example/a b"},
      {"the start page's own address", L"https://own.example/help.html", 0x2,
       L"https://own.example/index.html", "https://own.example/help.html"},
      {"a mail address", L"mailto:someone@example.com", 0x2, L"https://own.example/index.html",
       "mailto:someone@example.com"},
      {"user information", L"https://user:secret@elsewhere.example/", 0x2,
       L"https://own.example/index.html", "https://elsewhere.example/"},
      {"by script, no user", L"https://elsewhere.example/", 0x4, L"https://own.example/index.html",
       ""},
      {"the sign-in hop's", L"https://elsewhere.example/", 0x6, L"https://signin.example/login",
       ""},
      {"no opener", L"https://elsewhere.example/", 0x6, L"", ""},
      {"a file", L"file:///C:/Windows/System32/calc.exe", 0x6, L"https://own.example/index.html",
       ""},
      {"script", L"javascript:alert(1)", 0x6, L"https://own.example/index.html", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    policy_ = DocumentPolicy("https://own.example/index.html", {"https://signin.example"},
                             DocumentPolicy::Frames::startOriginOnly);
    handedOff_.clear();
    EXPECT_EQ(raiseNewWindow3(sink_.get(), c.url, c.flags, c.opener), VARIANT_TRUE);
    EXPECT_EQ(handedOff_,
              *c.handedOff ? std::vector<std::string>{c.handedOff} : std::vector<std::string>{});
  }
}

TEST_F(NavigationEventsTest, ADocumentThatArrivedFromAnotherOriginIsReplaced) {
  struct Case {
    DISPID event;
    bool top;
    const wchar_t* url;
    bool emptied;
  };
  const Case cases[] = {
      {DISPID_NAVIGATECOMPLETE2, true, L"https://own.example/index.html", false},
      {DISPID_DOCUMENTCOMPLETE, true, L"https://signin.example/done", false},
      // A start-origin address that the server redirected elsewhere.
      {DISPID_NAVIGATECOMPLETE2, true, L"https://elsewhere.example/landing", true},
      {DISPID_DOCUMENTCOMPLETE, true, L"https://elsewhere.example/landing", true},
      {DISPID_NAVIGATECOMPLETE2, false, L"https://own.example/frame.html", false},
      {DISPID_DOCUMENTCOMPLETE, false, L"about:blank", false},
      {DISPID_NAVIGATECOMPLETE2, false, L"https://elsewhere.example/frame", true},
      {DISPID_DOCUMENTCOMPLETE, false, L"https://elsewhere.example/frame", true},
      // The sign-in hop is for the top level, never a frame of the page.
      {DISPID_DOCUMENTCOMPLETE, false, L"https://signin.example/frame", true},
  };
  for (const Case& c : cases) {
    emptied_.clear();
    IDispatch* browser = c.top ? static_cast<IDispatch*>(&top_) : &frame_;
    arrived(c.event, browser, c.url);
    EXPECT_EQ(emptied_, c.emptied ? std::vector<IDispatch*>{browser} : std::vector<IDispatch*>{});
  }
}

}  // namespace
}  // namespace zq::win32
