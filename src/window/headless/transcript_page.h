#pragma once

#include <string>
#include <vector>

#include "window/headless/headless_window.h"

namespace zq {

// A page that sends a fixed list of invoke texts, running the queued tasks
// after each. Every evaluation succeeds.
class TranscriptPage : public HeadlessPage {
 public:
  explicit TranscriptPage(std::vector<std::string> texts) : texts_(std::move(texts)) {}
  void runDocument(HeadlessWindow& w) override;
  bool eval(std::string_view) override { return true; }

  // Splits a transcript file into its lines (a final line break ends the
  // last line; a carriage return before a line feed is dropped).
  static std::vector<std::string> splitLines(const std::string& content);

 private:
  std::vector<std::string> texts_;
};

}  // namespace zq
