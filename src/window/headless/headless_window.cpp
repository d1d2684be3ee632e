#include "window/headless/headless_window.h"

#include <utility>

#include "core/utf.h"

namespace zq {

HeadlessWindow::HeadlessWindow(const WindowSettings& settings, HeadlessOptions options,
                               std::unique_ptr<HeadlessPage> page)
    : Window(settings.url, settings.extraOrigins),
      documentUrl_(options.documentUrl.empty() ? settings.url : options.documentUrl),
      options_(std::move(options)),
      page_(std::move(page)) {
  setInvokeHandler(settings.handler);
}

bool HeadlessWindow::eval(std::string_view script) {
  // Nothing of the host's reaches a document of another origin.
  if (!policy().isStartDocument(documentUrl_)) return false;
  script = utf::beforeNul(script);
  if (options_.onEval) options_.onEval(script);
  if (closed_ || !page_) return false;
  // A nested evaluation may run while an outer one still reads its text, so
  // only the outermost reuses the buffer.
  std::string local;
  std::string& wrapped = wrapped_.empty() ? wrapped_ : local;
  wrapped.reserve(script.size() + 24);
  wrapped.append(kEvalPrefix).append(script).append(kEvalSuffix);
  bool ok = page_->eval(wrapped);
  if (&wrapped == &wrapped_) wrapped_.clear();
  return ok;
}

void HeadlessWindow::run() {
  bool load = true;
  while (!closed_) {
    if (load) {
      load = false;
      reloadRequested_ = false;
      page_->runDocument(*this);
    }
    if (closeRequested_) break;
    if (runQueuedTasks()) continue;
    if (reloadRequested_) {
      load = true;
      continue;
    }
    break;  // nothing left to do: the window closes
  }
  closed_ = true;
}

std::optional<std::string> HeadlessWindow::chooseFolder(const std::string&) {
  if (options_.folderAnswers.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(options_.folderAnswers.front());
  options_.folderAnswers.pop_front();
  return answer;
}

void HeadlessWindow::invoke(const std::string& text) {
  if (closed_) return;
  deliverInvoke(text, documentUrl_);
}

void HeadlessWindow::drainTasks() {
  while (!closeRequested() && runQueuedTasks()) {
  }
}

void HeadlessWindow::print(const std::string& line) {
  if (options_.output) options_.output(line);
}

}  // namespace zq
