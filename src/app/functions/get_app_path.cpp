/*
 * Builds the application folder's path and checks that it exists.
 */
#include "app/functions/get_app_path.h"

#include "app/host.h"
#include "platform/fs.h"

namespace zq {

AppPathResult DoGetAppPath(Host& host) {
  AppPathResult result;
  const AccountLookup::Result& account = host.account->home();
  if (account.error) {
    result.error = account.error;
    return result;
  }
  result.path = account.home + host.appPath;
  // The path stays set on failure: runHost creates the folder from it when not found.
  result.error = platform::queryAttributes(result.path);
  return result;
}

}  // namespace zq
