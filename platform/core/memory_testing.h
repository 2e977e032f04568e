// Test seam for the global allocation routine: lets a test make GlobalAlloc
// fail, as it does on the handheld when no memory is left.
#pragma once

#include "core/wintypes.h"

// Fails the allocations from the (n+1)-th on; -1 (the default) fails none.
void CoreFailGlobalAllocAfter(int allocationsThatSucceed);
// Blocks handed out by GlobalAlloc and not yet freed.
std::size_t CoreLiveGlobalBlocks();
