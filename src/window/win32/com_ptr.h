#pragma once

// The COM owner lives with the platform layer, which starts programs
// through the desktop's shell too.
#include "platform/win32/com_ptr.h"
