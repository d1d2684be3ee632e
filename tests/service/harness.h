#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

// Runs the whole host in-process on the headless window, with the page played
// by a script (Linux) or by a transcript of invoke texts (every build).
namespace zq::test {

struct RunOptions {
  RunOptions() = default;
  RunOptions(std::string home_, std::vector<std::optional<std::string>> answers = {})
      : home(std::move(home_)), folderAnswers(std::move(answers)) {}

  std::string home;  // the account's home directory (required)
  // Answers of the folder dialog, in order; nullopt cancels. None left: cancel.
  std::vector<std::optional<std::string>> folderAnswers;
  std::string origin;         // the document's URL; empty: the start URL
  std::string programFolder;  // stand-ins for the desktop's programs; empty: the system's
};

struct RunResult {
  int exitStatus = -1;
  std::vector<std::string> scripts;  // every script the host evaluated, in order, unwrapped
  std::string output;                // console.log and alert lines of a script page
  std::vector<std::string> traces;   // trace lines without their date-time prefix and line break
  std::string errors;                // everything else written to the error stream (fatal report)
};

#ifndef _WIN32
// The page is `pageScript`, run in the embedded engine as the document's script.
RunResult runPage(const std::string& pageScript, const RunOptions& options);
#endif

// Each text is delivered as the page would send it; queued tasks run after each.
RunResult runTranscript(const std::vector<std::string>& invokeTexts, const RunOptions& options);

// The application folder for `home`: home followed by the platform's appPath.
std::string appFolder(const std::string& home);

// A fresh empty folder below the system's temporary folder, removed with
// everything in it on destruction.
class ScratchDir {
 public:
  ScratchDir() : path_(folder_.str()) {}
  const std::string& path() const { return path_; }  // no trailing separator

 private:
  test::TempFolder folder_;
  std::string path_;
};

// UTF-8 text as a path on every target.
std::filesystem::path fsPath(const std::string& utf8);

// Small file helpers for fixtures (abort the test on failure).
void writeBytes(const std::string& path, const std::string& bytes);
std::string readBytes(const std::string& path);
bool exists(const std::string& path);

}  // namespace zq::test
