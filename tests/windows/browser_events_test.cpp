// The receiver of the control's events, called the way the control raises
// them, and the rule for the address of a cancelled new window.

#include "window/win32/browser_events.h"

#include <windows.h>

#include <exdispid.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "window/win32/com_ptr.h"
#include "window/win32/navigation_events.h"
#include "window/win32/new_window_rule.h"

namespace zq::win32 {
namespace {

class BrowserEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BrowserEvents events;
    events.newWindowCancelled = [this](const std::string& url) { newWindows_.push_back(url); };
    sink_ = ComPtr<IDispatch>(newBrowserEventSink(events));
    ASSERT_TRUE(sink_);
  }
  void TearDown() override { detachBrowserEventSink(sink_.get()); }

  // Raises NewWindow3(ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl) and
  // gives the Cancel flag the sink left.
  VARIANT_BOOL newWindow3(const wchar_t* url) {
    IDispatch* made = nullptr;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    BSTR address = SysAllocString(url);
    BSTR context = SysAllocString(L"https://apps.zendrikquarv.example/index.html");
    VARIANT args[5];  // reversed
    for (VARIANT& v : args) VariantInit(&v);
    args[4].vt = VT_BYREF | VT_DISPATCH;
    args[4].ppdispVal = &made;
    args[3].vt = VT_BYREF | VT_BOOL;
    args[3].pboolVal = &cancel;
    args[2].vt = VT_I4;
    args[2].lVal = 0x6;  // user-initiated, first of the page
    args[1].vt = VT_BSTR;
    args[1].bstrVal = context;
    args[0].vt = VT_BSTR;
    args[0].bstrVal = address;
    DISPPARAMS params{args, nullptr, 5, 0};
    EXPECT_EQ(sink_->Invoke(DISPID_NEWWINDOW3, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                            &params, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(made, nullptr);
    SysFreeString(address);
    SysFreeString(context);
    return cancel;
  }

  ComPtr<IDispatch> sink_;
  std::vector<std::string> newWindows_;
};

TEST_F(BrowserEventsTest, EveryNewWindowIsCancelledAndItsAddressReported) {
  EXPECT_EQ(newWindow3(L"https://example.com/a b"), VARIANT_TRUE);
  EXPECT_EQ(newWindow3(L"javascript:alert(1)"), VARIANT_TRUE);
  EXPECT_EQ(newWindow3(L""), VARIANT_TRUE);
  EXPECT_EQ(newWindows_,
            (std::vector<std::string>{"https://example.com/a b", "javascript:alert(1)", ""}));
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

// The navigation rule in the control's events: the start origin is
// https://own.example, and https://signin.example may be shown at the top.
class NavigationEventsTest : public FrameNavigationTest {
 protected:
  void SetUp() override {
    BrowserEvents events;
    events.frameNavigationAllowed = [](const std::string& url) {
      return url.rfind("https://own.example/", 0) == 0;
    };
    applyNavigationRule(
        events, NavigationRule("https://own.example/index.html", {"https://signin.example"}),
        [this](const std::string& url) { handedOff_.push_back(url); });
    events.replaceWithEmpty = [this](IDispatch* browser) { emptied_.push_back(browser); };
    sink_ = ComPtr<IDispatch>(newBrowserEventSink(events));
    ASSERT_TRUE(sink_);
    setTopLevelBrowser(sink_.get(), &top_);
  }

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
    const wchar_t* url;
    VARIANT_BOOL cancelled;
    bool handedOff;
  };
  const Case cases[] = {
      {L"https://own.example/next.html", VARIANT_FALSE, false},
      {L"https://signin.example/login", VARIANT_FALSE, false},
      {L"about:blank", VARIANT_FALSE, false},
      {L"https://elsewhere.example/", VARIANT_TRUE, true},
      {L"http://own.example/", VARIANT_TRUE, true},
      {L"file:///C:/Windows/win.ini", VARIANT_TRUE, false},
      {L"ms-settings:display", VARIANT_TRUE, false},
  };
  for (const Case& c : cases) {
    handedOff_.clear();
    EXPECT_EQ(beforeNavigate2(&top_, c.url), c.cancelled);
    EXPECT_EQ(handedOff_.size(), c.handedOff ? 1u : 0u);
  }
  // A frame's navigation is the frame rule's: never handed to the browser.
  handedOff_.clear();
  EXPECT_EQ(beforeNavigate2(&frame_, L"https://elsewhere.example/"), VARIANT_TRUE);
  EXPECT_TRUE(handedOff_.empty());
}

TEST_F(NavigationEventsTest, ADocumentThatArrivedFromAnotherOriginIsEmptied) {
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

TEST(NewWindowRule, OnlyWebAddressesGoToTheSystemsHandlerEncoded) {
  struct Case {
    const char* url;
    std::optional<std::string> handedOff;
  };
  const Case cases[] = {
      {"https://example.com/", "https://example.com/"},
      {"HTTP://example.com/a b?q=\"1\"", "HTTP://example.com/a%20b?q=%221%22"},
      {"mailto:someone@example.com", std::nullopt},
      {"MAILTO:someone@example.com", std::nullopt},
      {"file:///C:/Windows/System32/calc.exe", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"about:blank", std::nullopt},
      {"C:\\Windows\\notepad.exe", std::nullopt},
      {"https:///nohost", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(newWindowHandOff(c.url), c.handedOff) << c.url;
}

}  // namespace
}  // namespace zq::win32
