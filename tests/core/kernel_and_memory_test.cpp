/*
 * Checks two core services. KernelIoControl hands a code to the handler registered for it, and
 * fails with ERROR_NOT_SUPPORTED once that handler is removed. GlobalAlloc zero-fills GPTR blocks,
 * each live block shows in CoreLiveGlobalBlocks, and CoreFailGlobalAllocAfter makes allocations
 * fail on demand.
 */
#include <gtest/gtest.h>

#include "core/coredll.h"
#include "core/kernel.h"
#include "core/memory_testing.h"

TEST(KernelIoControl, DispatchesByCode) {
    int calls = 0;
    // The handler must receive every argument exactly as passed to KernelIoControl.
    RegisterKernelIoControl(0x01011014, [&](DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* ret) {
        ++calls;
        EXPECT_EQ(code, 0x01011014u);
        EXPECT_EQ(inSize, 24u);
        EXPECT_NE(in, nullptr);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(outSize, 0u);
        EXPECT_EQ(ret, nullptr);
        return TRUE;
    });
    BYTE table[24];
    EXPECT_TRUE(KernelIoControl(0x01011014, table, 24, nullptr, 0, nullptr));
    EXPECT_EQ(calls, 1);
    UnregisterKernelIoControl(0x01011014);
    SetLastError(0);
    // After unregistering, the same call fails without reaching the handler, so calls stays at 1.
    EXPECT_FALSE(KernelIoControl(0x01011014, table, 24, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(calls, 1);
}

TEST(GlobalMemory, AllocatesZeroFillsAndFails) {
    // Counts are measured against this starting value, so the checks hold whatever blocks were
    // already live.
    const std::size_t before = CoreLiveGlobalBlocks();
    auto* block = static_cast<BYTE*>(GlobalAlloc(GPTR, 24));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(block[i], 0);
    EXPECT_EQ(CoreLiveGlobalBlocks(), before + 1);
    // GlobalFree returns null on success.
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(CoreLiveGlobalBlocks(), before);

    // With 1, one more allocation succeeds and the next fails with ERROR_NOT_ENOUGH_MEMORY.
    // Passing -1 lifts the limit.
    CoreFailGlobalAllocAfter(1);
    void* first = GlobalAlloc(GMEM_FIXED, 8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 8), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    CoreFailGlobalAllocAfter(-1);
    GlobalFree(first);
}
