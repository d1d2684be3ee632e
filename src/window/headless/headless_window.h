#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "window/window.h"

namespace zq {

class HeadlessWindow;

// What plays the page in a headless window.
class HeadlessPage {
 public:
  virtual ~HeadlessPage() = default;
  // Loads a new document and runs its script (or, for a transcript, sends
  // its texts). Called once at the start and again after each reload.
  virtual void runDocument(HeadlessWindow& w) = 0;
  // Runs an already wrapped script in the current document.
  virtual bool eval(std::string_view wrapped) = 0;
};

struct HeadlessOptions {
  std::string documentUrl;  // the document's URL; empty: the start URL
  // Answers of the folder dialog in order; nullopt cancels; none left cancels.
  std::deque<std::optional<std::string>> folderAnswers;
  // Sees every script that reaches the page, unwrapped.
  std::function<void(std::string_view script)> onEval;
  // The page's console.log and alert lines.
  std::function<void(const std::string& line)> output;
};

// A window without a screen: the page is played by a HeadlessPage. It keeps
// the window's contract: one thread, synchronous and nestable evaluation,
// tasks run in order and never inside the call that queued them.
class HeadlessWindow : public Window {
 public:
  HeadlessWindow(const WindowSettings& settings, HeadlessOptions options,
                 std::unique_ptr<HeadlessPage> page);

  void setTitle(const std::string&) override {}  // nothing shows it
  bool eval(std::string_view script) override;
  void run() override;
  void close() override { closed_ = true; }
  std::optional<std::string> chooseFolder(const std::string& title) override;

  // Used by pages.
  // A text from the page's window.external.invoke (valid UTF-8, no NUL):
  // delivered only when the document's origin is the start URL's.
  void invoke(const std::string& text);
  void requestClose() { closeRequested_ = true; }
  void requestReload() { reloadRequested_ = true; }
  bool closeRequested() const { return closeRequested_ || closed_; }
  // Runs queued tasks until none is left or a close was asked for.
  void drainTasks();
  void print(const std::string& line);
  const std::string& documentUrl() const { return documentUrl_; }

 private:
  std::string documentUrl_;
  HeadlessOptions options_;
  std::unique_ptr<HeadlessPage> page_;
  std::string wrapped_;
  bool closed_ = false;
  bool closeRequested_ = false;
  bool reloadRequested_ = false;
};

}  // namespace zq
