#pragma once

// Small fixtures shared by the tests that start programs and move files.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "placed_path.h"

namespace zq::test {

// Sets an environment variable (nullopt: removes it) for one scope and puts
// the old value back afterwards. Started programs inherit it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
#ifdef _WIN32
    _putenv_s(name_.c_str(), value ? value->c_str() : "");
#else
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
#endif
  }
  std::string name_;
  std::optional<std::string> old_;
};

// The tests' one scratch folder: a fresh folder below the temporary folder
// (or below `parent`), removed with everything in it at the end of the
// scope, also what a test made read-only.
class TempFolder {
 public:
  explicit TempFolder(
      const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
    std::random_device random;
    path_ = parent / ("zq-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         !ignored && it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

inline std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void putFile(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// One start of the recorder: its own name, then the arguments it received.
using Invocation = std::vector<std::string>;

inline std::vector<Invocation> readInvocations(const std::filesystem::path& record) {
  std::vector<Invocation> all;
  const std::string text = fileText(record);
  Invocation current;
  std::string field;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') {
      current.push_back(field);
      field.clear();
    } else if (text[i] == '\n' && field.empty()) {
      all.push_back(current);
      current.clear();
    } else {
      field += text[i];
    }
  }
  return all;
}

// A path of the build machine as the program under test sees it (Windows
// programs run under Wine, where the root of the build machine is Z:).
inline std::string hostPath(const std::string& buildPath) {
#ifdef _WIN32
  if (!buildPath.empty() && buildPath[0] == '/') return "Z:" + buildPath;
#endif
  return buildPath;
}

// The argument recorder (tests/support/record_args.cpp).
inline std::string recorderPath() { return hostPath(ZQ_RECORD_ARGS); }

// A copy of the recorder under the program name `name` in `folder`.
inline void installRecorder(const std::filesystem::path& folder, const std::string& name) {
  std::filesystem::create_directories(folder);
#ifdef _WIN32
  std::filesystem::copy_file(recorderPath(), folder / (name + ".exe"));
#else
  std::filesystem::copy_file(recorderPath(), folder / name);
#endif
}

}  // namespace zq::test
