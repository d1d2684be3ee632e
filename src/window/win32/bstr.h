#pragma once

// The system string's owner lives with the platform layer, which passes
// such strings to the desktop's shell too.
#include "platform/win32/bstr.h"
