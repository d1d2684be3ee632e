/*
 * Runs the real host inside the test process with a headless window and collects scripts, output,
 * traces and errors in a RunResult. runPage() and runTranscript() differ only in the page object
 * they hand to runWith(), which connects the callbacks and returns once the host has ended. The
 * file helpers take UTF-8 paths.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/entry.h"
#include "app/platform_values.h"
#include "window/headless/headless_window.h"
#include "window/headless/transcript_page.h"
#ifndef _WIN32
#include "window/headless/duktape_page.h"
#endif

namespace fs = std::filesystem;

namespace zq::test {
namespace {

// "YYYY/MM/DD HH:MM:SS " begins every trace line.
bool isTraceLine(const std::string& line) {
  // A "d" stands for one digit; other characters must match themselves, including the final space.
  static const char* shape = "dddd/dd/dd dd:dd:dd ";
  if (line.size() < 20) return false;
  for (size_t i = 0; i < 20; ++i) {
    char c = line[i];
    bool digit = c >= '0' && c <= '9';
    if (shape[i] == 'd' ? !digit : c != shape[i]) return false;
  }
  return true;
}

RunResult runWith(std::unique_ptr<HeadlessPage> page, const RunOptions& options) {
  RunResult result;
  HostConfig config;
  config.home = options.home;
  if (!options.programFolder.empty()) config.programFolder = options.programFolder;
  // The callbacks write into the local result, so they must not be called after runHost() returns.
  config.errorSink = [&result](const std::string& text) {
    if (isTraceLine(text)) {
      std::string line = text.substr(20);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      result.traces.push_back(line);
    } else {
      result.errors += text;
    }
  };
  HeadlessOptions headless;
  headless.documentUrl = options.origin;
  for (const auto& answer : options.folderAnswers) headless.folderAnswers.push_back(answer);
  // Copies the text, as the view need not outlive the call.
  headless.onEval = [&result](std::string_view script) { result.scripts.emplace_back(script); };
  headless.output = [&result](const std::string& line) { result.output += line + "\n"; };

  auto factory = [&](const WindowSettings& settings, std::string&) -> std::unique_ptr<Window> {
    // Both objects are moved out, so the factory can serve only one window per run.
    return std::make_unique<HeadlessWindow>(settings, std::move(headless), std::move(page));
  };
  result.exitStatus = runHost(factory, config);
  return result;
}

}  // namespace

#ifndef _WIN32
RunResult runPage(const std::string& pageScript, const RunOptions& options) {
  return runWith(std::make_unique<DuktapePage>(pageScript), options);
}
#endif

RunResult runTranscript(const std::vector<std::string>& invokeTexts, const RunOptions& options) {
  return runWith(std::make_unique<TranscriptPage>(invokeTexts), options);
}

std::string appFolder(const std::string& home) { return home + values::kAppPath; }

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(fsPath(path), std::ios::binary | std::ios::trunc);
  // ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(out.good()) << "cannot write " << path;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const std::string& path) {
  std::ifstream in(fsPath(path), std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::ostringstream s;
  // An empty file sets the stream's fail bit here, but str() still gives "".
  s << in.rdbuf();
  return s.str();
}

std::filesystem::path fsPath(const std::string& utf8) {
  // Going through u8string makes the bytes count as UTF-8 whatever the system's narrow encoding
  // is.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

bool exists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as existing. A path that
  // cannot be examined gives false.
  return fs::exists(fs::symlink_status(fsPath(path), ec));
}

}  // namespace zq::test
