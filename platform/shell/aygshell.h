// The shell library: the call a handheld program makes once at start-up,
// before anything else, so the shell knows it is running.
#pragma once

#include "core/wintypes.h"

// Nothing of consequence happens here on this platform; the result is TRUE
// and programs need not look at it.
BOOL ShellStartUp();
