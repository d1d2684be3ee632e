/*
 * Builds the page from two raw literals around the reload address.
 */
#include "core/stopped_page.h"

namespace zq {

std::string stoppedPageHtml() {
  std::string html = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>The page stopped working</title>
<style>
body { font: 15px sans-serif; margin: 0; height: 100vh; display: flex;
       flex-direction: column; align-items: center; justify-content: center; }
button { font: inherit; padding: 6px 24px; }
</style></head>
<body>
<p>The page stopped working.</p>
<button autofocus onclick="location.href = ')";
  // The address lands unescaped inside a single-quoted script string in a double-quoted attribute,
  // so it must hold neither kind of quote.
  html.append(kStoppedPageReloadAddress);
  html.append(R"('">Reload</button>
</body></html>
)");
  return html;
}

}  // namespace zq
