/*
 * Constants for Windows; kAppPath brings its own leading and trailing backslash.
 */
#include "platform/values.h"

namespace zq::values {

const char* const kAppPath = "\\AppData\\Local\\ZendrikQuarv\\";
const char* const kOpenCmd = "explorer";
const char* const kOperativeSystem = "windows";

}  // namespace zq::values
