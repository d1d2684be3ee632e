#pragma once

#include <string>
#include <utility>

namespace zq {

// A failure as a value: empty on success, otherwise the system's code and
// text. Expected failures never throw. A result cannot be dropped unseen: a
// caller tests it as `if (Error e = call())` where it handles the failure,
// as `call().ok()` where it asks whether the call succeeded, and passes one
// it does not need to ignoreFailure with the reason beside it.
class [[nodiscard]] Error {
 public:
  Error() = default;

  // A failure reported by the operating system. `notFound` is decided by the
  // platform layer (ENOENT; Windows codes 2, 3 and 53).
  static Error system(int code, std::string text, bool notFound) {
    Error e;
    e.failed_ = true;
    e.code_ = code;
    e.notFound_ = notFound;
    e.text_ = std::move(text);
    return e;
  }

  // A failure of the host's own rules (no system code).
  static Error make(std::string text) { return system(0, std::move(text), false); }

  bool failed() const { return failed_; }
  bool ok() const { return !failed_; }
  // True on failure, as for std::error_code.
  explicit operator bool() const { return failed_; }
  int code() const { return code_; }
  bool isNotFound() const { return failed_ && notFound_; }
  const std::string& text() const { return text_; }

 private:
  bool failed_ = false;
  bool notFound_ = false;
  int code_ = 0;
  std::string text_;
};

// Drops a failure that changes nothing for the caller; each call says why
// beside it.
inline void ignoreFailure(const Error&) {}

}  // namespace zq
