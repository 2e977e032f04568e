/*
 * Tests the I2C client library against a kernel built from plain function pointers.
 * KernelFnsControl is registered for IOCTL_I2C_KERNEL_FNS and fills the library's table with
 * Routine0 to Routine5, or with traps when a failure is scripted. g_kernel logs each control sent
 * and each routine call, along with a copy of the record as the routine saw it. The fixture resets
 * the library's loaded flag and table around every test, so each test chooses between a lazy fetch
 * and a preloaded table, and it checks that no GlobalAlloc block outlives the test. The tests
 * cover device-id lookup, open and close, the setters and the forwarders, including failed
 * fetches, null handles and records without the magic.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/coredll.h"
#include "core/kernel.h"
#include "core/memory_testing.h"
#include "i2c_client/i2c_client.h"

namespace {

// One call of a kernel routine, with the record as the routine saw it.
struct RoutineCall {
    // 0 to 5 for Routine0 to Routine5, or -1 for a trap left by a failed fetch.
    int routine;
    std::vector<DWORD> values;  // the 32-bit arguments, in order
    I2cBusHandle* handle;       // the address argument of 2, 4 and 5
    I2cBusHandle seen;          // *handle at the call
};

// One kernel I/O control as the library sent it.
struct Control {
    DWORD code;
    void* in;
    DWORD inSize;
    void* out;
    DWORD outSize;
    DWORD* bytesReturned;
};

// The kernel's side: routines are plain function pointers, so they report here.
struct Kernel {
    std::vector<Control> controls;
    std::vector<RoutineCall> calls;
    int failuresLeft = 0;  // controls that fail before one succeeds; -1 fails all
    LONG result = 0;       // what every routine returns
    // When writeContextOnOpen is set, routine 2 stores contextOnOpen in the record's
    // hKernelContext, so tests can check that later forwarders pass that value on.
    DWORD contextOnOpen = 0;
    bool writeContextOnOpen = false;
} g_kernel;

void Record(int routine, std::vector<DWORD> values, I2cBusHandle* handle) {
    // The record is copied at call time, so later writes by the library don't change what the
    // routine saw. A null handle stores a value-initialized record.
    g_kernel.calls.push_back({routine, std::move(values), handle, handle ? *handle : I2cBusHandle{}});
}

// Routines 0 and 1 take only a context; both return result cast to DWORD.
DWORD Routine0(DWORD context) {
    Record(0, {context}, nullptr);
    return static_cast<DWORD>(g_kernel.result);
}
DWORD Routine1(DWORD context) {
    Record(1, {context}, nullptr);
    return static_cast<DWORD>(g_kernel.result);
}
DWORD Routine2(DWORD deviceId, I2cBusHandle* handle) {
    Record(2, {deviceId}, handle);
    if (g_kernel.writeContextOnOpen) handle->hKernelContext = g_kernel.contextOnOpen;
    return static_cast<DWORD>(g_kernel.result);
}
void Routine3() { Record(3, {}, nullptr); }
LONG Routine4(I2cBusHandle* handle, DWORD a, DWORD b, DWORD c) {
    Record(4, {a, b, c}, handle);
    return g_kernel.result;
}
LONG Routine5(I2cBusHandle* handle, DWORD a, DWORD b, DWORD c) {
    Record(5, {a, b, c}, handle);
    return g_kernel.result;
}

// What a failing kernel leaves in the table: calling any of it is a fault.
void Trap() { Record(-1, {}, nullptr); }
// Typed wrappers so a trap fits each slot of the table; each one records routine -1.
DWORD TrapContext(DWORD) { Trap(); return 0; }
DWORD TrapOpen(DWORD, I2cBusHandle*) { Trap(); return 0; }
LONG TrapCall(I2cBusHandle*, DWORD, DWORD, DWORD) { Trap(); return 0; }

// The library passes its own table as the input buffer, and this fills it in place.
BOOL KernelFnsControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* bytesReturned) {
    g_kernel.controls.push_back({code, in, inSize, out, outSize, bytesReturned});
    auto* table = static_cast<I2cKernelFnTable*>(in);
    // While failures remain, the table is filled with traps rather than left as it was, so any
    // call made through a table from a failed fetch shows up as routine -1. A value of -1 never
    // counts down.
    if (g_kernel.failuresLeft != 0) {
        if (g_kernel.failuresLeft > 0) --g_kernel.failuresLeft;
        *table = {TrapContext, TrapContext, TrapOpen, Trap, TrapCall, TrapCall};
        return FALSE;
    }
    *table = {Routine0, Routine1, Routine2, Routine3, Routine4, Routine5};
    return TRUE;
}

// Equal when all six words match.
bool SameRecord(const I2cBusHandle& a, const I2cBusHandle& b) {
    return a.hKernelContext == b.hKernelContext && a.dwSetting1 == b.dwSetting1 && a.dwSetting2 == b.dwSetting2 &&
           a.dwSetting3 == b.dwSetting3 && a.dwSetting4 == b.dwSetting4 && a.dwMagic == b.dwMagic;
}

// Every record as it was when GlobalFree got it.
std::vector<I2cBusHandle> g_released;
// Reads the block as an I2cBusHandle, so it is installed only around I2cClose calls on records.
void NoteRelease(HGLOBAL block) { g_released.push_back(*static_cast<const I2cBusHandle*>(block)); }

// A record carrying the magic, with a distinct value in every other word.
I2cBusHandle MarkedRecord() { return {0x10101010, 0x11111111, 0x22222222, 0x33333333, 0x44444444, I2C_HANDLE_MAGIC}; }

class I2cClient : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before the handler is registered, so state from an earlier test, such as a loaded
        // table, cannot carry over.
        Reset();
        RegisterKernelIoControl(IOCTL_I2C_KERNEL_FNS, KernelFnsControl);
        m_liveBefore = CoreLiveGlobalBlocks();
    }
    void TearDown() override {
        UnregisterKernelIoControl(IOCTL_I2C_KERNEL_FNS);
        // Allocation failure and the free hook are switched off here as well, so a test that stops
        // on a failed ASSERT does not leave them on.
        CoreFailGlobalAllocAfter(-1);
        CoreSetGlobalFreeHook(nullptr);
        EXPECT_EQ(CoreLiveGlobalBlocks(), m_liveBefore) << "a test left a record allocated";
        Reset();
    }
    // Back to process start: table not loaded, a kernel that answers at once.
    static void Reset() {
        // With the flag cleared and the table emptied, the next call that needs the table fetches
        // it again.
        g_bI2cKernelFnsLoaded = FALSE;
        g_i2cKernelFns = {};
        g_kernel = {};
        g_released.clear();
    }
    static void Preload() {
        // Loads the table through one fetch, then forgets that control so tests count only the
        // controls they cause.
        ASSERT_EQ(I2cLoadKernelFns(), TRUE);
        g_kernel.controls.clear();
    }
    std::size_t m_liveBefore = 0;
};

TEST_F(I2cClient, DeviceIdFromBaseMatchesTheWholeValue) {
    // Only the three exact bases map to 12, 13 and 14. A value one off, one with low bits set, one
    // with a high bit flipped, or an id itself gives -1.
    const struct {
        DWORD base;
        LONG id;
    } cases[] = {
        {0x48070000, 12}, {0x48072000, 13}, {0x48060000, 14},
        {0x4806FFFF, -1}, {0x48070001, -1}, {0x48071FFF, -1}, {0x48072001, -1}, {0x4805FFFF, -1}, {0x48060001, -1},
        {0x48070003, -1}, {0x480720FF, -1}, {0xC8060000, -1}, {0x08070000, -1},
        {0, -1},          {0xFFFFFFFF, -1}, {12, -1},         {13, -1},         {14, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "base 0x" << c.base);
        EXPECT_EQ(I2cDeviceIdFromBase(c.base), c.id);
    }
    // Lookup needs neither the kernel table nor memory.
    EXPECT_TRUE(g_kernel.controls.empty());
    EXPECT_EQ(CoreLiveGlobalBlocks(), m_liveBefore);
    EXPECT_EQ(g_bI2cKernelFnsLoaded, FALSE);
}

TEST_F(I2cClient, FetchSendsTheTableAsInputBuffer) {
    EXPECT_EQ(I2cLoadKernelFns(), TRUE);
    ASSERT_EQ(g_kernel.controls.size(), 1u);
    const Control& c = g_kernel.controls[0];
    EXPECT_EQ(c.code, 0x01011014u);
    // The library's own g_i2cKernelFns goes in as the input buffer, with no output buffer and no
    // byte count.
    EXPECT_EQ(c.in, &g_i2cKernelFns);
    EXPECT_EQ(c.inSize, sizeof(I2cKernelFnTable));
    EXPECT_EQ(c.out, nullptr);
    EXPECT_EQ(c.outSize, 0u);
    EXPECT_EQ(c.bytesReturned, nullptr);
    EXPECT_EQ(g_bI2cKernelFnsLoaded, TRUE);

    EXPECT_EQ(I2cLoadKernelFns(), TRUE);
    // With the table already loaded, a second load sends no control.
    EXPECT_EQ(g_kernel.controls.size(), 1u) << "a loaded table is fetched again";
    EXPECT_TRUE(g_kernel.calls.empty());
}

TEST_F(I2cClient, FetchWithNoKernelHandlerFails) {
    // With no handler the fetch fails, so even device 12 does not open and the table stays
    // unloaded.
    UnregisterKernelIoControl(IOCTL_I2C_KERNEL_FNS);
    EXPECT_EQ(I2cLoadKernelFns(), FALSE);
    EXPECT_EQ(I2cOpen(12), nullptr);
    EXPECT_EQ(g_bI2cKernelFnsLoaded, FALSE);
}

TEST_F(I2cClient, OpenByDeviceNumber) {
    const struct {
        // Only 12, 13 and 14 open; their neighbours, 0 and 0xFFFFFFFF do not.
        DWORD id;
        bool opens;
    } cases[] = {{11, false}, {12, true}, {13, true}, {14, true}, {15, false}, {0, false}, {0xFFFFFFFF, false}};
    // Each case runs once with a lazy fetch and once preloaded. Either way the table ends up
    // loaded, even for a refused number, because the check comes before the number is judged.
    for (bool preloaded : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "device " << c.id << (preloaded ? ", table loaded" : ", table not loaded"));
            Reset();
            if (preloaded) Preload();

            I2cBusHandle* h = I2cOpen(c.id);

            EXPECT_EQ(g_kernel.controls.size(), preloaded ? 0u : 1u);
            EXPECT_EQ(g_bI2cKernelFnsLoaded, TRUE);
            if (!c.opens) {
                EXPECT_EQ(h, nullptr);
                // A refused number neither allocates nor calls routine 2.
                EXPECT_TRUE(g_kernel.calls.empty());
                EXPECT_EQ(CoreLiveGlobalBlocks(), m_liveBefore);
                continue;
            }
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(CoreLiveGlobalBlocks(), m_liveBefore + 1);
            ASSERT_EQ(g_kernel.calls.size(), 1u);
            const RoutineCall& call = g_kernel.calls[0];
            EXPECT_EQ(call.routine, 2);
            EXPECT_EQ(call.values, std::vector<DWORD>{c.id});
            EXPECT_EQ(call.handle, h);
            // Routine 2 already sees the magic, with every other word zero, so the record is
            // prepared before the kernel is called.
            EXPECT_TRUE(SameRecord(call.seen, I2cBusHandle{0, 0, 0, 0, 0, I2C_HANDLE_MAGIC}));
            EXPECT_TRUE(SameRecord(*h, I2cBusHandle{0, 0, 0, 0, 0, I2C_HANDLE_MAGIC}));
            I2cClose(h);
        }
    }
}

TEST_F(I2cClient, OpenReturnsTheRecordWhateverRoutine2Returns) {
    // The routine's result does not decide success: a record comes back for 0, 1 and -1 alike.
    for (LONG result : {0, 1, -1}) {
        SCOPED_TRACE(result);
        g_kernel.result = result;
        I2cBusHandle* h = I2cOpen(13);
        ASSERT_NE(h, nullptr);
        I2cClose(h);
    }
}

TEST_F(I2cClient, TwoOpensGiveTwoRecords) {
    I2cBusHandle* a = I2cOpen(12);
    I2cBusHandle* b = I2cOpen(12);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    ASSERT_EQ(g_kernel.calls.size(), 2u);
    EXPECT_EQ(g_kernel.calls[0].handle, a);
    EXPECT_EQ(g_kernel.calls[1].handle, b);
    // Both opens share a single fetch.
    EXPECT_EQ(g_kernel.controls.size(), 1u);

    // Each record is its own block, so a's setting leaves b's untouched.
    I2cSetSetting1(a, 7);
    EXPECT_EQ(b->dwSetting1, 0u);
    I2cClose(a);
    I2cClose(b);
}

TEST_F(I2cClient, OpenWithoutMemory) {
    for (bool preloaded : {false, true}) {
        SCOPED_TRACE(preloaded ? "table loaded" : "table not loaded");
        Reset();
        if (preloaded) Preload();
        // 0 makes the very next allocation fail.
        CoreFailGlobalAllocAfter(0);

        EXPECT_EQ(I2cOpen(12), nullptr);
        EXPECT_TRUE(g_kernel.calls.empty()) << "routine 2 called without a record";
        EXPECT_EQ(g_bI2cKernelFnsLoaded, TRUE);
        EXPECT_EQ(CoreLiveGlobalBlocks(), m_liveBefore);

        CoreFailGlobalAllocAfter(-1);
        I2cBusHandle* h = I2cOpen(12);
        ASSERT_NE(h, nullptr);
        // When not preloaded, the failed open already fetched the table, so the retry adds no
        // control and the total stays at that first one.
        EXPECT_EQ(g_kernel.controls.size(), preloaded ? 0u : 1u);
        I2cClose(h);
    }
}

// Every call that needs the table, as seen by the fetch: whether it got the table.
struct Caller {
    const char* name;
    // Receives a record carrying the magic and returns whether the table was usable for it. For
    // Fn0 and Fn1 that means a routine ran; for Fn4 and Fn5 it means the result was not -1.
    bool (*call)(I2cBusHandle* marked);
};
const Caller kCallers[] = {
    {"I2cOpen",
     [](I2cBusHandle*) {
         I2cBusHandle* h = I2cOpen(14);
         I2cClose(h);
         return h != nullptr;
     }},
    {"I2cLoadKernelFns", [](I2cBusHandle*) { return I2cLoadKernelFns() == TRUE; }},
    {"I2cCallKernelFn0",
     [](I2cBusHandle* h) {
         // Fn0 and Fn1 return nothing, so success is seen as a new routine call.
         const std::size_t before = g_kernel.calls.size();
         I2cCallKernelFn0(h);
         return g_kernel.calls.size() > before;
     }},
    {"I2cCallKernelFn1",
     [](I2cBusHandle* h) {
         const std::size_t before = g_kernel.calls.size();
         I2cCallKernelFn1(h);
         return g_kernel.calls.size() > before;
     }},
    {"I2cCallKernelFn4", [](I2cBusHandle* h) { return I2cCallKernelFn4(h, 1, 2, 3) != -1; }},
    {"I2cCallKernelFn5", [](I2cBusHandle* h) { return I2cCallKernelFn5(h, 1, 2, 3) != -1; }},
};

TEST_F(I2cClient, FailingFetchIsSentOncePerCall) {
    // -1: every fetch fails.
    g_kernel.failuresLeft = -1;
    I2cBusHandle record = MarkedRecord();
    for (int round = 0; round < 3; ++round) {
        for (const Caller& c : kCallers) {
            SCOPED_TRACE(testing::Message() << c.name << ", round " << round);
            const std::size_t sent = g_kernel.controls.size();
            EXPECT_FALSE(c.call(&record));
            // Each call sends exactly one control, round after round: a failed fetch is not
            // remembered as a load.
            EXPECT_EQ(g_kernel.controls.size(), sent + 1);
            EXPECT_EQ(g_bI2cKernelFnsLoaded, FALSE);
        }
    }
    EXPECT_TRUE(g_kernel.calls.empty()) << "a routine from a failed fetch was called";
    // The marked record handed to the forwarders comes back unchanged.
    EXPECT_TRUE(SameRecord(record, MarkedRecord()));
    EXPECT_EQ(CoreLiveGlobalBlocks(), m_liveBefore);
}

TEST_F(I2cClient, FetchThatSucceedsLaterIsNeverSentAgain) {
    for (const Caller& first : kCallers) {
        SCOPED_TRACE(testing::Message() << "first success in " << first.name);
        Reset();
        // Two failures, then success: the third call of first loads the table.
        g_kernel.failuresLeft = 2;
        I2cBusHandle record = MarkedRecord();

        EXPECT_FALSE(first.call(&record));
        EXPECT_FALSE(first.call(&record));
        EXPECT_EQ(g_kernel.controls.size(), 2u);
        EXPECT_TRUE(first.call(&record));
        EXPECT_EQ(g_kernel.controls.size(), 3u);
        EXPECT_EQ(g_bI2cKernelFnsLoaded, TRUE);

        // Every caller then works from the loaded table without another control.
        for (const Caller& later : kCallers) {
            SCOPED_TRACE(later.name);
            EXPECT_TRUE(later.call(&record));
        }
        EXPECT_EQ(g_kernel.controls.size(), 3u);
        // No trap left by the two failed fetches was ever called.
        for (const RoutineCall& call : g_kernel.calls) EXPECT_NE(call.routine, -1);
    }
}

TEST_F(I2cClient, CloseReleasesAValidRecordOnly) {
    // Routine 2 writes 0x10101010 to hKernelContext, so after the four setters the record matches
    // MarkedRecord word for word.
    g_kernel.contextOnOpen = 0x10101010;
    g_kernel.writeContextOnOpen = true;
    I2cBusHandle* h = I2cOpen(12);
    ASSERT_NE(h, nullptr);
    I2cSetSetting1(h, 0x11111111);
    I2cSetSetting2(h, 0x22222222);
    I2cSetSetting3(h, 0x33333333);
    I2cSetSetting4(h, 0x44444444);
    ASSERT_TRUE(SameRecord(*h, MarkedRecord()));
    // The open's routine call is dropped so the check after the close shows the close called no
    // routine.
    g_kernel.calls.clear();
    CoreSetGlobalFreeHook(NoteRelease);
    I2cClose(h);
    CoreSetGlobalFreeHook(nullptr);
    EXPECT_EQ(CoreLiveGlobalBlocks(), m_liveBefore);
    // Released as it stood: no word of it, the magic included, written first.
    ASSERT_EQ(g_released.size(), 1u);
    EXPECT_TRUE(SameRecord(g_released[0], MarkedRecord()));
    EXPECT_TRUE(g_kernel.calls.empty());
    EXPECT_EQ(g_kernel.controls.size(), 1u);
    EXPECT_EQ(g_bI2cKernelFnsLoaded, TRUE);

    // Null is accepted and frees nothing.
    I2cClose(nullptr);
    EXPECT_EQ(CoreLiveGlobalBlocks(), m_liveBefore);

    // Zero, the magic with its lowest or highest bit flipped, and one further value; no record
    // carrying any of these may be released.
    for (DWORD magic : {0u, I2C_HANDLE_MAGIC ^ 1u, I2C_HANDLE_MAGIC ^ 0x80000000u, 0x48633269u}) {
        SCOPED_TRACE(testing::Message() << std::hex << "magic 0x" << magic);
        I2cBusHandle* bad = I2cOpen(13);
        ASSERT_NE(bad, nullptr);
        bad->dwMagic = magic;
        I2cBusHandle before = *bad;
        CoreSetGlobalFreeHook(NoteRelease);
        I2cClose(bad);
        CoreSetGlobalFreeHook(nullptr);
        // g_released still holds only the record from the valid close.
        EXPECT_EQ(g_released.size(), 1u);
        EXPECT_EQ(CoreLiveGlobalBlocks(), m_liveBefore + 1) << "a record without the magic was released";
        EXPECT_TRUE(SameRecord(*bad, before));
        // Freed here by the test itself so TearDown's block count balances.
        GlobalFree(bad);
    }
}

using Setter = void (*)(I2cBusHandle*, DWORD);
const struct {
    const char* name;
    Setter set;
    // The field each setter is expected to write, and the only one that may change.
    DWORD I2cBusHandle::*field;
} kSetters[] = {
    {"I2cSetSetting1", I2cSetSetting1, &I2cBusHandle::dwSetting1},
    {"I2cSetSetting2", I2cSetSetting2, &I2cBusHandle::dwSetting2},
    {"I2cSetSetting3", I2cSetSetting3, &I2cBusHandle::dwSetting3},
    {"I2cSetSetting4", I2cSetSetting4, &I2cBusHandle::dwSetting4},
};

TEST_F(I2cClient, SetterStoresItsOwnFieldOnlyAndNeverFetches) {
    // With every fetch set to fail, any control a setter sent would show in the checks at the end.
    g_kernel.failuresLeft = -1;
    for (const auto& s : kSetters) {
        // Values at the edges of the 32-bit range, each stored twice to show that a second store
        // replaces the first.
        for (DWORD value : {0u, 1u, 0x80000000u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(testing::Message() << s.name << " " << value);
            I2cBusHandle record = MarkedRecord();
            I2cBusHandle expected = MarkedRecord();
            expected.*s.field = value;
            s.set(&record, value);
            EXPECT_TRUE(SameRecord(record, expected));

            // XOR with 0x5A5A5A5A gives a different second value for each case; for example, 1
            // becomes 0x5A5A5A5B.
            s.set(&record, value ^ 0x5A5A5A5A);
            expected.*s.field = value ^ 0x5A5A5A5A;
            EXPECT_TRUE(SameRecord(record, expected)) << "the second store does not stand";
        }
    }
    EXPECT_TRUE(g_kernel.controls.empty());
    EXPECT_TRUE(g_kernel.calls.empty());
}

TEST_F(I2cClient, SettingsReachTheKernelInsideTheRecord) {
    I2cBusHandle* h = I2cOpen(12);
    ASSERT_NE(h, nullptr);
    I2cSetSetting1(h, 1);
    I2cSetSetting2(h, 2);
    I2cSetSetting3(h, 3);
    I2cSetSetting4(h, 4);
    // calls[0] is the open. Routine 4 receives the record itself, so the settings reach the kernel
    // through it, with hKernelContext still 0.
    I2cCallKernelFn4(h, 0, 0, 0);
    ASSERT_EQ(g_kernel.calls.size(), 2u);
    EXPECT_TRUE(SameRecord(g_kernel.calls[1].seen, I2cBusHandle{0, 1, 2, 3, 4, I2C_HANDLE_MAGIC}));
    I2cClose(h);
}

using Call3 = LONG (*)(I2cBusHandle*, DWORD, DWORD, DWORD);
const struct {
    const char* name;
    Call3 call;
    int routine;
} kValueForwarders[] = {{"I2cCallKernelFn4", I2cCallKernelFn4, 4}, {"I2cCallKernelFn5", I2cCallKernelFn5, 5}};

TEST_F(I2cClient, Forwarder4And5PassTheHandleAndValuesAndReturnTheResult) {
    for (const auto& f : kValueForwarders) {
        // Extremes of LONG, including -1, show the routine's result is returned unaltered.
        for (LONG result : {LONG{-1}, LONG{0}, LONG{0x7FFFFFFF}, LONG{INT32_MIN}}) {
            SCOPED_TRACE(testing::Message() << f.name << " result " << result);
            Reset();
            Preload();
            g_kernel.result = result;
            I2cBusHandle record = MarkedRecord();

            // Arguments with the top and low bits set show the three values pass unchanged and in
            // order.
            EXPECT_EQ(f.call(&record, 0xFFFFFFFF, 0, 0x80000001), result);

            ASSERT_EQ(g_kernel.calls.size(), 1u);
            const RoutineCall& call = g_kernel.calls[0];
            EXPECT_EQ(call.routine, f.routine);
            EXPECT_EQ(call.handle, &record);
            EXPECT_EQ(call.values, (std::vector<DWORD>{0xFFFFFFFF, 0, 0x80000001}));
            // The forwarder passes the record itself and writes nothing into it before the call.
            EXPECT_TRUE(SameRecord(call.seen, MarkedRecord()));
            EXPECT_TRUE(g_kernel.controls.empty());
        }
    }
}

const struct {
    const char* name;
    void (*call)(I2cBusHandle*);
    int routine;
} kContextForwarders[] = {{"I2cCallKernelFn0", I2cCallKernelFn0, 0}, {"I2cCallKernelFn1", I2cCallKernelFn1, 1}};

// Checked at compile time: the context forwarders return nothing, although routines 0 and 1 return
// a DWORD.
static_assert(std::is_void_v<decltype(I2cCallKernelFn0(nullptr))>);
static_assert(std::is_void_v<decltype(I2cCallKernelFn1(nullptr))>);

TEST_F(I2cClient, Forwarder0And1PassTheKernelContextAlone) {
    for (const auto& f : kContextForwarders) {
        for (DWORD context : {0u, 1u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
            SCOPED_TRACE(testing::Message() << f.name << " context " << context);
            Reset();
            Preload();
            // A result the forwarder must discard; only the context is checked.
            g_kernel.result = 0x7FFFFFFF;
            I2cBusHandle record = MarkedRecord();
            record.hKernelContext = context;

            f.call(&record);

            ASSERT_EQ(g_kernel.calls.size(), 1u);
            EXPECT_EQ(g_kernel.calls[0].routine, f.routine);
            EXPECT_EQ(g_kernel.calls[0].values, std::vector<DWORD>{context});
            // The forwarder leaves the context as it was.
            EXPECT_EQ(record.hKernelContext, context);
        }
    }
}

TEST_F(I2cClient, Forwarder0And1PassTheContextTheKernelWrote) {
    g_kernel.writeContextOnOpen = true;
    g_kernel.contextOnOpen = 0xC0FFEE01;
    I2cBusHandle* h = I2cOpen(14);
    ASSERT_NE(h, nullptr);
    I2cCallKernelFn0(h);
    I2cCallKernelFn1(h);
    // calls[0] is the open. The next two are routines 0 and 1, each given the context routine 2
    // wrote.
    ASSERT_EQ(g_kernel.calls.size(), 3u);
    EXPECT_EQ(g_kernel.calls[1].values, std::vector<DWORD>{0xC0FFEE01});
    EXPECT_EQ(g_kernel.calls[2].values, std::vector<DWORD>{0xC0FFEE01});
    I2cClose(h);
}

TEST_F(I2cClient, BadMagicFetchesNothingCallsNothingChangesNothing) {
    // A null handle and a record whose magic is off by one must both be refused by every setter
    // and forwarder before any fetch, with -1 from the value forwarders.
    I2cBusHandle bad = MarkedRecord();
    bad.dwMagic = I2C_HANDLE_MAGIC + 1;
    for (bool preloaded : {false, true}) {
        for (I2cBusHandle* h : {&bad, static_cast<I2cBusHandle*>(nullptr)}) {
            SCOPED_TRACE(testing::Message() << (h ? "bad magic" : "NULL") << (preloaded ? ", table loaded" : ""));
            Reset();
            if (preloaded) Preload();
            // bad is copied so any write made through a setter would show.
            const I2cBusHandle before = bad;

            for (const auto& s : kSetters) s.set(h, 0x99);
            for (const auto& f : kValueForwarders) EXPECT_EQ(f.call(h, 1, 2, 3), -1) << f.name;
            for (const auto& f : kContextForwarders) f.call(h);

            EXPECT_TRUE(SameRecord(bad, before));
            EXPECT_TRUE(g_kernel.controls.empty());
            EXPECT_TRUE(g_kernel.calls.empty());
            // A refusal fetches nothing, so the loaded flag stays as the preload left it.
            EXPECT_EQ(g_bI2cKernelFnsLoaded, preloaded ? TRUE : FALSE);
        }
    }
}

}  // namespace
