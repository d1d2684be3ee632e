#pragma once

#include "core/error.h"

// Include only from Windows-only .cpp files.
namespace zq::win32 {

// Sets the process's COM security once, on the thread that will own the
// window, before anything is marshalled: objects that other processes (the
// desktop's shell, which runs with the user's rights) hand the elevated
// host are unmarshalled only by the system's own marshalers
// (EOAC_NO_CUSTOM_MARSHAL), never by code that such an object names; the
// host's callers may only identify it, never act as it
// (RPC_C_IMP_LEVEL_IDENTIFY); and no activation runs as the host
// (EOAC_DISABLE_AAA). COM stays initialised on the thread.
Error lockComSecurity();

}  // namespace zq::win32
