// Test seams for the global allocation routines: lets a test make GlobalAlloc
// fail, as it does on the handheld when no memory is left, and see what a
// block holds when it is released.
#pragma once

#include "core/wintypes.h"

// Fails the allocations from the (n+1)-th on; -1 (the default) fails none.
void CoreFailGlobalAllocAfter(int allocationsThatSucceed);
// Blocks handed out by GlobalAlloc and not yet freed.
std::size_t CoreLiveGlobalBlocks();
// Called by GlobalFree with each block it is given, just before the block is
// released; nullptr (the default) calls nothing.
using GlobalFreeHook = void (*)(HGLOBAL block);
void CoreSetGlobalFreeHook(GlobalFreeHook hook);
