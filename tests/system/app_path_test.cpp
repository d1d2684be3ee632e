/*
 * Checks the home folder lookup and the app path built on it, once with a scratch folder as home
 * and otherwise with the account running the tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/account_lookup.h"
#include "app/functions/get_app_path.h"
#include "app/host.h"
#include "app/platform_values.h"
#include "test_support.h"

namespace zq {
namespace {

// UTF-8 text as a path on every target.
std::filesystem::path fsPath(const std::string& utf8) {
  // Going through u8string makes the bytes count as UTF-8; Windows would read a plain string in
  // its own narrow encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

TEST(AccountLookup, AsksTheSystemOnceAndKeepsTheAnswer) {
  AccountLookup account;
  const AccountLookup::Result& first = account.home();
  ASSERT_FALSE(first.error) << first.error.text();
  EXPECT_FALSE(first.home.empty());
  EXPECT_TRUE(std::filesystem::is_directory(fsPath(first.home))) << first.home;
  const AccountLookup::Result& second = account.home();
  // Compares addresses, since equal contents could also come from a second lookup.
  EXPECT_EQ(&first, &second);
}

TEST(DoGetAppPath, HomeFollowedByAppPathAndWhetherSomethingIsThere) {
  test::TempFolder scratch;
  std::string home = scratch.str();

  AccountLookup account(home);
  Host host;
  host.appPath = values::kAppPath;
  host.account = &account;

  // Must run before the folder is created: the path is expected even alongside the not-found
  // error.
  AppPathResult missing = DoGetAppPath(host);
  EXPECT_EQ(missing.path, home + values::kAppPath);
  EXPECT_TRUE(missing.error.isNotFound()) << missing.error.text();

  std::filesystem::create_directories(fsPath(missing.path));
  AppPathResult present = DoGetAppPath(host);
  EXPECT_EQ(present.path, missing.path);
  EXPECT_FALSE(present.error) << present.error.text();
}

TEST(DoGetAppPath, RealAccountGivesThePathBelowItsHome) {
  AccountLookup account;
  Host host;
  host.appPath = values::kAppPath;
  host.account = &account;
  AppPathResult r = DoGetAppPath(host);
  EXPECT_EQ(r.path, account.home().home + values::kAppPath);
  // The machine may or may not have this folder, so only errors other than not-found fail.
  if (r.error) {
    EXPECT_TRUE(r.error.isNotFound()) << r.error.text();
  }
}

}  // namespace
}  // namespace zq
