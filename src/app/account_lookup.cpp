/*
 * Keeps the first home-directory outcome, failure included, for later calls.
 */
#include "app/account_lookup.h"

#include <utility>

#include "platform/account.h"

namespace zq {

// Filling result_ here keeps home() from querying the system.
AccountLookup::AccountLookup(std::string fixedHome) : result_(Result{std::move(fixedHome), {}}) {}

const AccountLookup::Result& AccountLookup::home() {
  if (!result_) {
    Result r;
    r.error = platform::lookupHomeDirectory(r.home);
    if (r.error) r.home.clear();
    result_ = std::move(r);
  }
  return *result_;
}

}  // namespace zq
