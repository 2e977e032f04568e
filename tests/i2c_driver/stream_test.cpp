// The "I2C2:" device as the tool drives it: the address control, the seek
// and transfers at the chosen address and position.
#include <gtest/gtest.h>

#include "bus_fixture.h"
#include "i2c_driver/sim_bus.h"

namespace {

using StreamTest = SimBusTest;

struct AddressCase {
    DWORD address;
    bool acknowledged;
};

// Selecting succeeds for every address in the list. A missing acknowledge shows up only when data
// is moved, and both the write and the read at a silent address must fail with ERROR_I2C_NO_ACK.
TEST_F(StreamTest, OnlyTheEepromAcknowledges) {
    // Only 0x50 is listed as acknowledged. The other addresses sit at both ends of the 7-bit range
    // and right beside 0x50 (0x4F, 0x51, 0x57), so a driver that matched only part of the address
    // would fail here.
    const AddressCase cases[] = {{0x50, true}, {0x00, false}, {0x07, false}, {0x4F, false},
                                 {0x51, false}, {0x57, false}, {0x7F, false}};
    HANDLE h = OpenBus();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        ASSERT_TRUE(SelectAddress(h, c.address));
        Bytes data{0x36, 0x0B};
        Bytes reply(6, 0);
        // The write runs before the read at the same position 0, so at 0x50 the read follows a
        // successful write. Only success or failure is checked, not the bytes read back.
        EXPECT_EQ(WriteAt(h, 0, data), c.acknowledged);
        if (!c.acknowledged) {
            EXPECT_EQ(GetLastError(), ERROR_I2C_NO_ACK);
        }
        EXPECT_EQ(ReadAt(h, 0, reply), c.acknowledged);
        if (!c.acknowledged) {
            EXPECT_EQ(GetLastError(), ERROR_I2C_NO_ACK);
        }
    }
    CloseHandle(h);
    // The expected image differs from the erased one only in bytes 0 and 1. Six writes to silent
    // addresses changed nothing, so the single write at 0x50 accounts for the whole difference.
    Bytes expected = Erased();
    expected[0] = 0x36;
    expected[1] = 0x0B;
    EXPECT_EQ(FileBytes(image), expected);  // only 0x50 stored anything
}

// WriteFile and ReadFile are called directly so the byte count can be seen. n is preset to 99, so
// a failed call that leaves it untouched is caught; a refused transfer at 0x51 must report 0 bytes
// moved.
TEST_F(StreamTest, FailedTransferReportsNothingMoved) {
    HANDLE h = OpenBus();
    ASSERT_TRUE(SelectAddress(h, 0x51));
    BYTE buf[4] = {};
    DWORD n = 99;
    EXPECT_FALSE(WriteFile(h, buf, 4, &n, nullptr));
    EXPECT_EQ(n, 0u);
    n = 99;
    EXPECT_FALSE(ReadFile(h, buf, 4, &n, nullptr));
    EXPECT_EQ(n, 0u);
    CloseHandle(h);
}

// what labels the case in the trace. input is the raw buffer handed to the address control, so its
// length is tested as well as its value.
struct RefusedAddress {
    const char* what;
    Bytes input;
};

// Every refusal also drops the address chosen before: the tool closes after
// a refusal, but nothing may reach 0x50 through a refused control.
TEST_F(StreamTest, RefusedAddressControls) {
    // Only a 4-byte input holding a value up to 127 passes. 0x150 and 0x50000050 are refused
    // although their low byte is 0x50, so the whole 32-bit value must be checked rather than
    // truncated.
    const RefusedAddress cases[] = {
        {"128", {0x80, 0, 0, 0}},
        {"0xFFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"0x150, whose low byte is 0x50", {0x50, 0x01, 0, 0}},
        {"0x50000050", {0x50, 0, 0, 0x50}},
        {"no input", {}},
        {"1 byte", {0x50}},
        {"2 bytes", {0x50, 0}},
        {"3 bytes", {0x50, 0, 0}},
        {"5 bytes", {0x50, 0, 0, 0, 0}},
        {"8 bytes", {0x50, 0, 0, 0, 0, 0, 0, 0}},
    };
    HANDLE h = OpenBus();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Re-selecting 0x50 before each case means every refusal has a working address to drop,
        // which the writes below then check.
        ASSERT_TRUE(SelectAddress(h, 0x50));
        Bytes input = c.input;
        // An empty input is passed as a null pointer with size 0.
        EXPECT_FALSE(DeviceIoControl(h, 0x220800, input.empty() ? nullptr : input.data(),
                                     static_cast<DWORD>(input.size()), nullptr, 0, nullptr, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        Bytes data{1, 2};
        EXPECT_FALSE(WriteAt(h, 0, data));
        // ERROR_NOT_READY is the same error a handle gives before any address is chosen, so a
        // refused control leaves the handle as if freshly opened.
        EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
        EXPECT_FALSE(ReadAt(h, 0, data));
    }
    CloseHandle(h);
    // After ten refusals, each followed by a write attempt, the image is still fully erased.
    EXPECT_EQ(FileBytes(image), Erased());
}

TEST_F(StreamTest, EveryAddressValueUpTo127IsAccepted) {
    HANDLE h = OpenBus();
    // All 128 values are accepted by the control itself; whether a device answers is settled only
    // at transfer time.
    for (DWORD a = 0; a <= 127; ++a) EXPECT_TRUE(SelectAddress(h, a)) << a;
    CloseHandle(h);
}

TEST_F(StreamTest, OtherControlCodesAreNotSupported) {
    HANDLE h = OpenBus();
    DWORD address = 0x50;
    // 0x220804 sits right next to the address control's 0x220800, so only that exact code is
    // handled. The input is a valid 4-byte 0x50, so each refusal comes from the code alone.
    for (DWORD code : {0u, 0x220804u, 0x220000u, 0x01011014u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(DeviceIoControl(h, code, &address, 4, nullptr, 0, nullptr, nullptr)) << code;
        EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED) << code;
    }
    CloseHandle(h);
}

TEST_F(StreamTest, TransferBeforeAnyAddressFails) {
    HANDLE h = OpenBus();
    Bytes data{1, 2, 3, 4};
    EXPECT_FALSE(WriteAt(h, 0, data));
    EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
    EXPECT_FALSE(ReadAt(h, 0, data));
    EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
    CloseHandle(h);
    EXPECT_EQ(FileBytes(image), Erased());
}

// The seek sets the transfer position, but transfers do not advance it. Writing 3 bytes at 1000
// and then reading 3 without a new seek returns the same bytes, and the position is still 1000
// afterwards.
TEST_F(StreamTest, TransfersDoNotMoveThePosition) {
    HANDLE h = OpenBus();
    ASSERT_TRUE(SelectAddress(h, 0x50));
    EXPECT_EQ(SetFilePointer(h, 1000, nullptr, FILE_BEGIN), 1000u);
    const BYTE out[3] = {7, 8, 9};
    BYTE in[3] = {};
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, out, 3, &n, nullptr));
    EXPECT_TRUE(ReadFile(h, in, 3, &n, nullptr));
    EXPECT_EQ(Bytes(in, in + 3), Bytes(out, out + 3));
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 1000u);
    CloseHandle(h);
}

// Positions run from 0 to 0xFFFF. 1000 from the beginning plus 1000 from the current gives 2000,
// and -2000 from there lands exactly on 0, which is still allowed.
TEST_F(StreamTest, PositionStartsAtZeroAndSeeksFromTheCurrentOne) {
    HANDLE h = OpenBus();
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 0u);
    EXPECT_EQ(SetFilePointer(h, 1000, nullptr, FILE_BEGIN), 1000u);
    EXPECT_EQ(SetFilePointer(h, 1000, nullptr, FILE_CURRENT), 2000u);
    EXPECT_EQ(SetFilePointer(h, -2000, nullptr, FILE_CURRENT), 0u);
    EXPECT_EQ(SetFilePointer(h, 0xFFFF, nullptr, FILE_BEGIN), 0xFFFFu);
    CloseHandle(h);
}

// start is the valid position set first. distance and method make up the seek that must fail, and
// error is the last error that seek must leave.
struct RefusedSeek {
    const char* what;
    LONG start;  // sought from the beginning first
    LONG distance;
    DWORD method;
    DWORD error;
};

// The tool ignores the seek's result: after a refused seek the next write
// and read must fail rather than go to the position before.
TEST_F(StreamTest, RefusedSeekLeavesNoPosition) {
    // -1001 from 1000 reaches -1, so it is refused as negative. 0xFFFF plus 1 is 0x10000, one past
    // the 16-bit range, and is refused like an absolute 0x10000. FILE_END is refused even with
    // distance 0.
    const RefusedSeek cases[] = {
        {"negative from the beginning", 1000, -1, FILE_BEGIN, ERROR_NEGATIVE_SEEK},
        {"most negative", 1000, INT32_MIN, FILE_BEGIN, ERROR_NEGATIVE_SEEK},
        {"negative from the current", 1000, -1001, FILE_CURRENT, ERROR_NEGATIVE_SEEK},
        {"past 16 bits", 1000, 0x10000, FILE_BEGIN, ERROR_INVALID_PARAMETER},
        {"largest distance", 1000, INT32_MAX, FILE_BEGIN, ERROR_INVALID_PARAMETER},
        {"past 16 bits from the current", 0xFFFF, 1, FILE_CURRENT, ERROR_INVALID_PARAMETER},
        {"from the end", 1000, 0, FILE_END, ERROR_INVALID_PARAMETER},
    };
    HANDLE h = OpenBus();
    ASSERT_TRUE(SelectAddress(h, 0x50));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case first sets a good position with a seek from the beginning, which also shows
        // that such a seek recovers from the previous case's refusal.
        ASSERT_EQ(SetFilePointer(h, c.start, nullptr, FILE_BEGIN), static_cast<DWORD>(c.start));
        EXPECT_EQ(SetFilePointer(h, c.distance, nullptr, c.method), INVALID_SET_FILE_POINTER);
        EXPECT_EQ(GetLastError(), c.error);
        const BYTE data[2] = {0x12, 0x34};
        BYTE back[2] = {};
        DWORD n = 99;
        EXPECT_FALSE(WriteFile(h, data, 2, &n, nullptr));
        // ERROR_SEEK marks a missing position, separate from ERROR_NOT_READY for a missing
        // address; 0x50 stays selected throughout.
        EXPECT_EQ(GetLastError(), ERROR_SEEK);
        EXPECT_EQ(n, 0u);
        EXPECT_FALSE(ReadFile(h, back, 2, &n, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_SEEK);
        // Moving on from nowhere stays refused; only a seek from the beginning restores.
        EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
        EXPECT_FALSE(WriteFile(h, data, 2, &n, nullptr));
    }
    Bytes block{0xAB};
    // After every refused case, a write at position 5 succeeds and is the only change to the
    // image.
    EXPECT_TRUE(WriteAt(h, 5, block));
    CloseHandle(h);
    Bytes expected = Erased();
    expected[5] = 0xAB;
    EXPECT_EQ(FileBytes(image), expected);
}

// The chosen address belongs to the handle, not the device. A fresh open after close has none, so
// its read fails with ERROR_NOT_READY.
TEST_F(StreamTest, ReopenStartsWithNoAddress) {
    HANDLE h = OpenBus();
    ASSERT_TRUE(SelectAddress(h, 0x50));
    CloseHandle(h);
    h = OpenBus();
    Bytes data(4);
    EXPECT_FALSE(ReadAt(h, 0, data));
    EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
    CloseHandle(h);
}

}  // namespace
