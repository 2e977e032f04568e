/*
 * GlobalAlloc and GlobalFree over the C heap, with the test seams of memory_testing.h: a shared
 * countdown that makes allocations fail, a count of live blocks, and a hook that is shown each
 * block just before it is freed.
 */
#include <atomic>
#include <cstdlib>

#include "core/coredll.h"
#include "core/memory_testing.h"

namespace {
std::atomic<int> g_allocationsLeft{-1};
std::atomic<std::size_t> g_liveBlocks{0};
std::atomic<GlobalFreeHook> g_freeHook{nullptr};
}  // namespace

void CoreFailGlobalAllocAfter(int allocationsThatSucceed) { g_allocationsLeft = allocationsThatSucceed; }
std::size_t CoreLiveGlobalBlocks() { return g_liveBlocks; }
void CoreSetGlobalFreeHook(GlobalFreeHook hook) { g_freeHook = hook; }

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    int left = g_allocationsLeft.load();
    // The countdown is taken with compare-exchange, so concurrent callers each use one slot. With
    // it at 2, two calls succeed and the third fails; at -1 the loop is skipped entirely.
    while (left >= 0) {
        if (left == 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (g_allocationsLeft.compare_exchange_weak(left, left - 1)) break;
    }
    // A zero-byte request still gets a block of its own, as on the platform.
    void* block = (uFlags & GMEM_ZEROINIT) ? std::calloc(1, dwBytes ? dwBytes : 1)
                                           : std::malloc(dwBytes ? dwBytes : 1);
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    ++g_liveBlocks;
    return block;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    if (hMem) {
        if (GlobalFreeHook hook = g_freeHook.load()) hook(hMem);
        std::free(hMem);
        --g_liveBlocks;
    }
    return nullptr;
}
