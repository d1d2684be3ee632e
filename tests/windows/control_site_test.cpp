// The browser control's site, called the way the engine calls it.

#include "window/win32/control_site.h"

#include <windows.h>

#include <mshtmhst.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <vector>

#include "window/win32/com_ptr.h"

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
};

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

}  // namespace
}  // namespace zq::win32
