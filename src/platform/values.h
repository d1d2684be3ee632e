#pragma once

// The fixed values of the host that differ between the systems.
namespace zq::values {

// The application folder below the account's home, with separators.
extern const char* const kAppPath;
// The file manager that shows the application folder.
extern const char* const kOpenCmd;
// The system's name as the page reads it.
extern const char* const kOperativeSystem;

}  // namespace zq::values
