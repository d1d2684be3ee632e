#pragma once

#include <memory>

#include "core/error.h"

// The security of a folder that the elevated host makes for itself inside
// the user's folder: only SYSTEM and Administrators may change the folder
// (write in it, rename or remove what it holds, set attributes or a reparse
// point on it, change its permissions); the user may read it. What is
// created inside gets full control for SYSTEM, Administrators and the user,
// as a file created in the user's folder would. Include only from
// Windows-only .cpp files.
namespace zq::win32 {

class OwnFolderSecurity {
 public:
  OwnFolderSecurity();
  ~OwnFolderSecurity();
  OwnFolderSecurity(const OwnFolderSecurity&) = delete;
  OwnFolderSecurity& operator=(const OwnFolderSecurity&) = delete;

  // Builds the descriptor for the account that runs the host.
  Error make();
  // The SECURITY_DESCRIPTOR, for a create call; null before make().
  void* descriptor() const { return descriptor_; }

 private:
  void* descriptor_ = nullptr;  // LocalAlloc'd by the system
};

}  // namespace zq::win32
