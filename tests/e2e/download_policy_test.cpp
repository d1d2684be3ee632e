// Which document the download rule counts as having started a download.
#include "window/gtk/download_policy.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

TEST(DownloadInitiator, ReferrerFirstThenTheAddressItself) {
  struct Case {
    const char* referrer;
    const char* url;
    const char* initiator;
  };
  // Without a referrer, null or empty alike, only the blob: row yields an initiator: its address
  // without that prefix. The http and data: rows expect an empty text, so a download's own address
  // does not stand in for a missing referrer.
  const Case cases[] = {
      {"http://127.0.0.1:8000/page.html", "http://127.0.0.1:9000/attachment/x",
       "http://127.0.0.1:8000/page.html"},
      {nullptr, "http://127.0.0.1:9000/attachment/x", ""},
      {"", "http://127.0.0.1:8000/attachment/x", ""},
      {"", "blob:http://127.0.0.1:8000/0f1e", "http://127.0.0.1:8000/0f1e"},
      {nullptr, "data:text/plain,x", ""},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    // The last row's null url cannot be streamed as text.
    SCOPED_TRACE(c.url ? c.url : "(none)");
    EXPECT_EQ(downloadInitiator(c.referrer, c.url), c.initiator);
  }
}

}  // namespace
}  // namespace zq
