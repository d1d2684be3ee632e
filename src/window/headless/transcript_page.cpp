#include "window/headless/transcript_page.h"

#include "core/utf.h"

namespace zq {

void TranscriptPage::runDocument(HeadlessWindow& w) {
  for (const std::string& text : texts_) {
    if (w.closeRequested()) return;
    // The page's strings reach the host as valid UTF-8 that ends before a NUL.
    std::string clean = utf::fromSurrogateForm(utf::beforeNul(text));
    w.invoke(clean);
    w.drainTasks();
  }
}

std::vector<std::string> TranscriptPage::splitLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace zq
