/*
 * Defines the Linux strings for a folder, an opener and the system.
 */
#include "platform/values.h"

namespace zq::values {

const char* const kAppPath = "/.local/share/ZendrikQuarv/";
const char* const kOpenCmd = "xdg-open";
const char* const kOperativeSystem = "linux";

}  // namespace zq::values
