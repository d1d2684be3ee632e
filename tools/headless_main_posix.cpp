// The headless runner's program on Linux, where an embedded engine can play
// the page's script.
#include <memory>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "tools/headless_runner.h"
#include "window/headless/duktape_page.h"

int main(int argc, char** argv) {
  zq::platform::useQuickMemoryForTexts();
  return zq::runHeadless(std::vector<std::string>(argv + 1, argv + argc),
                         [](std::string content) -> std::unique_ptr<zq::HeadlessPage> {
                           return std::make_unique<zq::DuktapePage>(std::move(content));
                         });
}
