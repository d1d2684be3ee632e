#include "core/link_owner.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

// Links on a path that the page names are followed only when the system or
// an administrator made them.
TEST(LinkOwner, OnlyTheSystemAndAdministratorsMayHaveMadeAFollowedLink) {
  struct Case {
    const char* sid;
    bool trusted;
  };
  const Case cases[] = {
      {"S-1-5-18", true},                                                        // SYSTEM
      {"S-1-5-32-544", true},                                                    // Administrators
      {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", true},  // installer
      {"S-1-5-21-1004336348-1177238915-682003330-1001", false},  // an account of the machine
      {"S-1-5-21-1004336348-1177238915-682003330-500", false},   // even the built-in admin's own
      {"S-1-5-32-545", false},                                   // Users
      {"S-1-5-11", false},                                       // Authenticated Users
      {"S-1-1-0", false},                                        // Everyone
      {"S-1-5-19", false},                                       // Local Service
      {"S-1-5-80-956008885-3418522649-1831038044-1853292631", false},  // a prefix of one
      {"S-1-5-32-5440", false},
      {"s-1-5-18 ", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isTrustedLinkOwner(c.sid), c.trusted) << c.sid;
}

}  // namespace
}  // namespace zq
