/*
 * Checks when a document's URL counts as having the same origin as the start URL. Web addresses
 * are compared by scheme, host and port, whatever their path, while a file address has to name the
 * very same file. Each table row goes to the comparison as start URL first, document second. A URL
 * that cannot be parsed or has no origin matches nothing, not even itself.
 */
#include "core/origin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds std::string rather than pointers because the file table builds some documents by appending
// to its start URL, and those temporaries would not outlive the table's initialization.
struct OriginCase {
  std::string start;
  std::string document;
  bool same;
};

constexpr const char* kStart = "https://apps.zendrikquarv.example/zendrikquarv/index.html";

TEST(SameOrigin, WebStartUrl) {
  const std::vector<OriginCase> cases = {
      {kStart, kStart, true},
      {kStart, "https://apps.zendrikquarv.example/other/page.html?x=1#top", true},
      {kStart, "https://apps.zendrikquarv.example", true},
      {kStart, "HTTPS://Apps.ZendrikQuarv.Example/zendrikquarv/", true},
      {kStart, "https://apps.zendrikquarv.example:443/", true},
      {kStart, "https://apps.zendrikquarv.example:/", true},
      {"http://localhost:8080/", "http://LOCALHOST:8080/app", true},
      {"http://localhost/", "http://localhost:80/", true},
      {"http://[::1]:8080/", "http://[::1]:8080/x", true},
      // Another scheme, host or port.
      {kStart, "http://apps.zendrikquarv.example/zendrikquarv/index.html", false},
      {kStart, "https://apps.zendrikquarv.example:8443/", false},
      {kStart, "https://zendrikquarv.example/", false},
      {kStart, "https://apps.zendrikquarv.example.evil.test/", false},
      {kStart, "https://evil.test/apps.zendrikquarv.example/", false},
      {kStart, "https://evil.test/?https://apps.zendrikquarv.example/", false},
      {"http://localhost:8080/", "http://localhost:8081/", false},
      {"http://localhost:8080/", "http://localhost/", false},
      // User information is refused outright.
      {kStart, "https://apps.zendrikquarv.example@evil.test/", false},
      {kStart, "https://user:pw@apps.zendrikquarv.example/", false},
      {kStart, "https://evil.test\\@apps.zendrikquarv.example/", false},
      // Documents without an origin of their own, and malformed URLs.
      {kStart, "about:blank", false},
      {kStart, "", false},
      {kStart, "data:text/html,<script>1</script>", false},
      {kStart, "blob:https://apps.zendrikquarv.example/1234", false},
      {kStart, "javascript:alert(1)", false},
      {kStart, "apps.zendrikquarv.example/index.html", false},
      {kStart, "https:apps.zendrikquarv.example/", false},
      {kStart, "https:///index.html", false},
      {kStart, "https://apps.zendrikquarv.example:99999/", false},
      {kStart, "https://apps.zendrikquarv.example:44x/", false},
      {kStart, "https://apps.zendrikquarv%2eexample/", false},
      {kStart, "https://apps.zendrikquarv.example\n/", false},
      {"", kStart, false},
      {"about:blank", "about:blank", false},
      {"not a url", "not a url", false},
  };
  for (const OriginCase& c : cases) {
    // The start URL is printed as well, since it varies between the rows.
    EXPECT_EQ(zq::sameOrigin(c.start, c.document), c.same) << c.start << " vs " << c.document;
  }
}

// Paths are compared after decoding and after resolving dot elements: %20 equals a space, and
// ./sub/../index.html comes back to index.html. The drive letter and the host ignore case, but
// INDEX.html is a different name. An encoded slash, %2F, does not pass for a separator, and a URL
// ending in a bare % is refused. Query and fragment play no part.
TEST(SameOrigin, FileStartUrlNamesOneFile) {
  const std::string start = "file:///C:/Program%20Files/ZendrikQuarv/index.html";
  const std::vector<OriginCase> cases = {
      {start, start, true},
      {start, start + "?page=2#top", true},
      {start, "file:///c:/Program%20Files/ZendrikQuarv/index.html", true},
      {start, "file:///C:/Program Files/ZendrikQuarv/index.html", true},
      {start, "file://localhost/C:/Program%20Files/ZendrikQuarv/index.html", true},
      {start, "FILE:///C:/Program%20Files/ZendrikQuarv/./sub/../index.html", true},
      {start, "file:///C:/Program%20Files/ZendrikQuarv/other.html", false},
      {start, "file:///C:/Program%20Files/ZendrikQuarv/INDEX.html", false},
      {start, "file:///C:/Program%20Files/ZendrikQuarv/", false},
      {start, "file:///D:/Program%20Files/ZendrikQuarv/index.html", false},
      {start, "file://server/C:/Program%20Files/ZendrikQuarv/index.html", false},
      {start, "file:///C:/Program%20Files%2FZendrikQuarv/index.html", false},
      {start, "file:///C:/Program%20Files/ZendrikQuarv/index.html%", false},
      {start, "https://apps.zendrikquarv.example/", false},
      {"file:///home/owner/page/index.html", "file:///home/owner/page/../page/index.html", true},
      {"file:///home/owner/page/index.html", "file:///home/owner/index.html", false},
      {"file://Server/share/index.html", "file://server/share/index.html", true},
      {"file:///", "file:///", false},
      {"file:///C:/", "file:///C:/", false},
  };
  for (const OriginCase& c : cases) {
    EXPECT_EQ(zq::sameOrigin(c.start, c.document), c.same) << c.start << " vs " << c.document;
  }
}

// Tried in both directions, because the start URL decides which kind of comparison applies and
// neither kind may accept an address of the other.
TEST(SameOrigin, WebPageIsNotAFile) {
  EXPECT_FALSE(zq::sameOrigin(kStart, "file:///C:/index.html"));
  EXPECT_FALSE(zq::sameOrigin("file:///C:/index.html", "https://apps.zendrikquarv.example/"));
}

}  // namespace
