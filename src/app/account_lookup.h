#pragma once

#include <optional>
#include <string>

#include "core/error.h"

namespace zq {

// The account's home directory, looked up once per process: the first call
// asks the system, every later call gets the same result or failure.
class AccountLookup {
 public:
  AccountLookup() = default;
  // A fixed home directory in place of the account database (headless runner).
  explicit AccountLookup(std::string fixedHome);

  struct Result {
    std::string home;
    Error error;
  };
  const Result& home();

 private:
  std::optional<Result> result_;
};

}  // namespace zq
