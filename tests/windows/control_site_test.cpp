// The browser control's site, called the way the engine calls it.

#include "window/win32/control_site.h"

#include <windows.h>

#include <mshtmhst.h>
#include <ole2.h>
#include <servprov.h>
#include <urlmon.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/com_ptr.h"
#include "window/win32/security_manager.h"

namespace zq::win32 {
namespace {

template <typename T>
ComPtr<T> query(IUnknown* object, REFIID iid) {
  ComPtr<T> out;
  EXPECT_EQ(object->QueryInterface(iid, out.putVoid()), S_OK);
  return out;
}

class ControlSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SiteEvents events;
    events.modeless = [this](bool enabled) { modeless_.push_back(enabled); };
    events.focusInEditable = [this] { return editable_; };
    events.trustedDocument = [](const std::wstring& url) {
      return url.rfind(L"https://start.example/", 0) == 0;
    };
    site_ = ComPtr<IOleClientSite>(newControlSite(nullptr, nullptr, events));
    ASSERT_TRUE(site_);
    handler_ = query<IDocHostUIHandler>(site_.get(), IID_IDocHostUIHandler);
    frame_ = query<IOleInPlaceFrame>(site_.get(), IID_IOleInPlaceFrame);
    ASSERT_TRUE(handler_ && frame_);
  }
  void TearDown() override {
    handler_.reset();
    frame_.reset();
    if (site_) detachControlSite(site_.get());
  }

  ComPtr<IOleClientSite> site_;
  ComPtr<IDocHostUIHandler> handler_;
  ComPtr<IOleInPlaceFrame> frame_;
  std::vector<bool> modeless_;
  bool editable_ = false;
};

// Sets the thread's keyboard state as the message's modifiers would have.
void holdControl(bool down) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}

HRESULT pressKey(IDocHostUIHandler* handler, UINT message, WPARAM key) {
  MSG msg{};
  msg.message = message;
  msg.wParam = key;
  return handler->TranslateAccelerator(&msg, nullptr, 0);
}

// The engine asks the UI handler before it acts on a key; S_OK swallows it.
TEST_F(ControlSiteTest, SwallowsTheShortcutsThatLeaveThePage) {
  holdControl(true);
  EXPECT_EQ(pressKey(handler_.get(), WM_KEYDOWN, 'N'), S_OK);
  EXPECT_EQ(pressKey(handler_.get(), WM_KEYDOWN, 'C'), S_FALSE);
  EXPECT_EQ(pressKey(handler_.get(), WM_KEYUP, 'N'), S_FALSE);
  holdControl(false);
  EXPECT_EQ(pressKey(handler_.get(), WM_KEYDOWN, 'N'), S_FALSE);
  EXPECT_EQ(pressKey(handler_.get(), WM_KEYDOWN, VK_F5), S_OK);
  EXPECT_EQ(pressKey(handler_.get(), WM_SYSKEYDOWN, VK_LEFT), S_OK);  // Alt+Left
  EXPECT_EQ(pressKey(handler_.get(), WM_KEYDOWN, VK_LEFT), S_FALSE);
  EXPECT_EQ(pressKey(handler_.get(), WM_KEYDOWN, VK_BACK), S_OK);
  editable_ = true;
  EXPECT_EQ(pressKey(handler_.get(), WM_KEYDOWN, VK_BACK), S_FALSE);
  EXPECT_EQ(handler_->TranslateAccelerator(nullptr, nullptr, 0), S_FALSE);
}

// The engine brackets alert() and confirm() with EnableModeless, through the
// UI handler or the frame; every FALSE reaches the window, and every TRUE
// that closes one.
TEST_F(ControlSiteTest, ModelessBracketsReachTheWindowBalanced) {
  EXPECT_EQ(handler_->EnableModeless(FALSE), S_OK);
  EXPECT_EQ(frame_->EnableModeless(FALSE), S_OK);  // nested: confirm() inside an alert's loop
  EXPECT_EQ(frame_->EnableModeless(TRUE), S_OK);
  EXPECT_EQ(handler_->EnableModeless(TRUE), S_OK);
  EXPECT_EQ(handler_->EnableModeless(TRUE), S_OK);  // without a FALSE before it: ignored
  EXPECT_EQ(modeless_, (std::vector<bool>{false, false, true, true}));
}

TEST_F(ControlSiteTest, ReleasingTheControlDuringADialogClosesTheOpenCount) {
  handler_->EnableModeless(FALSE);
  handler_->EnableModeless(FALSE);
  detachControlSite(site_.get());
  EXPECT_EQ(modeless_, (std::vector<bool>{false, false, true, true}));
  // The engine may still call the detached site: the window hears nothing.
  handler_->EnableModeless(FALSE);
  handler_->EnableModeless(TRUE);
  EXPECT_EQ(modeless_.size(), 4u);
}

// The engine asks the site for its security manager before it reads the
// zone settings that any program of the user can change; the site's own
// decides in code, by the document's origin.
TEST_F(ControlSiteTest, TheSecurityManagerDecidesUrlActionsByOrigin) {
  auto services = query<IServiceProvider>(site_.get(), IID_IServiceProvider);
  ASSERT_TRUE(services);
  ComPtr<IInternetSecurityManager> manager;
  ASSERT_EQ(services->QueryService(IID_IInternetSecurityManager, IID_IInternetSecurityManager,
                                   manager.putVoid()),
            S_OK);
  ASSERT_TRUE(manager);
  struct Case {
    const wchar_t* url;
    DWORD action;
    HRESULT result;
    DWORD policy;  // left at 0xFFFF when the engine decides
  };
  const Case cases[] = {
      {L"https://start.example/index.html", URLACTION_SCRIPT_RUN, S_OK, URLPOLICY_ALLOW},
      {L"https://other.example/", URLACTION_SCRIPT_RUN, S_FALSE, URLPOLICY_DISALLOW},
      {nullptr, URLACTION_SCRIPT_RUN, S_FALSE, URLPOLICY_DISALLOW},
      {L"https://start.example/", URLACTION_ACTIVEX_RUN, S_FALSE, URLPOLICY_DISALLOW},
      {L"https://start.example/", URLACTION_ACTIVEX_OVERRIDE_SCRIPT_SAFETY, S_FALSE,
       URLPOLICY_DISALLOW},
      {L"https://start.example/", URLACTION_SHELL_FILE_DOWNLOAD, S_OK, URLPOLICY_ALLOW},
      {L"https://other.example/", URLACTION_SHELL_FILE_DOWNLOAD, S_FALSE, URLPOLICY_DISALLOW},
      {L"https://start.example/", URLACTION_JAVA_PERMISSIONS, S_FALSE, URLPOLICY_JAVA_PROHIBIT},
      {L"https://start.example/", URLACTION_COOKIES, INET_E_DEFAULT_ACTION, 0xFFFF},
  };
  for (const Case& c : cases) {
    DWORD policy = 0xFFFF;
    EXPECT_EQ(manager->ProcessUrlAction(c.url, c.action, reinterpret_cast<BYTE*>(&policy),
                                        sizeof policy, nullptr, 0, 0, 0),
              c.result)
        << std::hex << c.action;
    EXPECT_EQ(policy, c.policy) << std::hex << c.action;
  }
  // A detached site's manager takes no document for the start origin's.
  detachControlSite(site_.get());
  ComPtr<IInternetSecurityManager> detached;
  ASSERT_EQ(services->QueryService(IID_IInternetSecurityManager, IID_IInternetSecurityManager,
                                   detached.putVoid()),
            S_OK);
  DWORD policy = 0;
  EXPECT_EQ(
      detached->ProcessUrlAction(L"https://start.example/", URLACTION_SCRIPT_RUN,
                                 reinterpret_cast<BYTE*>(&policy), sizeof policy, nullptr, 0, 0, 0),
      S_FALSE);
}

// The feature controls that the window relies on hold for the process,
// whatever the user's registry says for the program's name.
TEST(EngineFeatures, AreOnForTheProcess) {
  ASSERT_EQ(lockEngineFeatures(), 0);
  using IsEnabled = HRESULT(WINAPI*)(INTERNETFEATURELIST, DWORD);
  HMODULE library = LoadLibraryExW(L"urlmon.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  ASSERT_TRUE(library);
  const auto isEnabled = reinterpret_cast<IsEnabled>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, "CoInternetIsFeatureEnabled")));
  ASSERT_TRUE(isEnabled);
  for (INTERNETFEATURELIST feature :
       {FEATURE_ZONE_ELEVATION, FEATURE_MIME_SNIFFING, FEATURE_RESTRICT_ACTIVEXINSTALL,
        FEATURE_RESTRICT_FILEDOWNLOAD, FEATURE_OBJECT_CACHING}) {
    EXPECT_EQ(isEnabled(feature, GET_FEATURE_FROM_PROCESS), S_OK) << feature;
  }
  FreeLibrary(library);
}

}  // namespace
}  // namespace zq::win32
