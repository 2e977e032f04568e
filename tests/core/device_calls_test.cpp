/*
 * Registers a recording driver under the name TST1: before each test, then checks how CreateFileW,
 * DeviceIoControl, SetFilePointer, ReadFile, WriteFile and CloseHandle reach it. FakeDriver::Open
 * stores the access, share mode and disposition in the shared Recorder and returns a FakeDevice.
 * Each FakeDevice call appends one text entry to the Recorder, and destroying the device counts a
 * close. Tests compare the Recorder with what the handle calls should have forwarded. They also
 * check that bad names, bad handles, share conflicts and bad arguments fail with a last error and
 * record no entry.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/coredll.h"
#include "core/stream_driver.h"

namespace {

// A driver that records what reaches it and answers as told.
struct Recorder {
    // One entry per device call, made of the call's name followed by its arguments in decimal, so
    // a test can compare the whole sequence at once.
    std::vector<std::string> calls;
    int opens = 0;
    std::vector<DWORD> opened;  // the last open's access, share mode and disposition
    int closes = 0;
    BOOL answer = TRUE;
    // 0xFFFFFFFF means unset: Read and Write then report the requested count. Any other value is
    // reported as is, even when it is larger than the request.
    DWORD reportCount = 0xFFFFFFFF;  // the count the device reports; default: all
};

class FakeDevice : public IStreamDevice {
public:
    // The device keeps a reference to the test's Recorder, so the Recorder must outlive every
    // device opened during the test.
    explicit FakeDevice(Recorder& r) : m_recorder(r) {}
    // Destruction is how a close becomes visible: CloseHandle is expected to destroy the device
    // the driver returned, which raises closes by one.
    ~FakeDevice() override { ++m_recorder.closes; }
    BOOL IoControl(DWORD code, const void*, DWORD inSize, void*, DWORD, DWORD*) override {
        // The code is written in decimal, so 0x220800 sent in OpenForwardsAndCloses appears as
        // 2230272.
        m_recorder.calls.push_back("ioctl " + std::to_string(code) + " " + std::to_string(inSize));
        return m_recorder.answer;
    }
    DWORD Seek(LONG distance, DWORD method) override {
        m_recorder.calls.push_back("seek " + std::to_string(distance) + " " + std::to_string(method));
        // Echoes the distance as the new position, so SetFilePointer(h, 1000, ...) is expected to
        // return 1000.
        return static_cast<DWORD>(distance);
    }
    // With reportCount at 100 and a request of 4, the device claims 100 bytes.
    // ACountAboveTheRequestIsClipped expects the caller to see 4.
    BOOL Read(void*, DWORD count, DWORD* done) override {
        m_recorder.calls.push_back("read " + std::to_string(count));
        *done = m_recorder.reportCount == 0xFFFFFFFF ? count : m_recorder.reportCount;
        return m_recorder.answer;
    }
    BOOL Write(const void*, DWORD count, DWORD* done) override {
        m_recorder.calls.push_back("write " + std::to_string(count));
        *done = m_recorder.reportCount == 0xFFFFFFFF ? count : m_recorder.reportCount;
        return m_recorder.answer;
    }

private:
    Recorder& m_recorder;
};

class FakeDriver : public IStreamDriver {
public:
    explicit FakeDriver(Recorder& r) : m_recorder(r) {}
    std::unique_ptr<IStreamDevice> Open(DWORD access, DWORD share, DWORD disposition) override {
        ++m_recorder.opens;
        // Only the last open is kept; earlier opens show only in the opens count.
        m_recorder.opened = {access, share, disposition};
        return std::make_unique<FakeDevice>(m_recorder);
    }

private:
    Recorder& m_recorder;
};

class DeviceCalls : public ::testing::Test {
protected:
    // Each test registers a fresh driver bound to its own rec and removes it in TearDown, so no
    // registration carries over between tests.
    void SetUp() override { RegisterStreamDriver(u"TST1:", std::make_shared<FakeDriver>(rec)); }
    void TearDown() override { UnregisterStreamDriver(u"TST1:"); }
    // Defaults to read-write access and no sharing. Share comes first because most tests vary only
    // that.
    HANDLE Open(DWORD share = 0, DWORD access = GENERIC_READ | GENERIC_WRITE) {
        return CreateFileW(u"TST1:", access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    Recorder rec;
};

TEST_F(DeviceCalls, OpenForwardsAndCloses) {
    HANDLE h = Open();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_NE(h, nullptr);
    // The access, share mode and disposition given to CreateFileW must reach the driver unchanged.
    EXPECT_EQ(rec.opened, (std::vector<DWORD>{GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING}));
    DWORD addr = 0x50, n = 99;
    BYTE buf[4] = {};
    EXPECT_TRUE(DeviceIoControl(h, 0x220800, &addr, 4, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(SetFilePointer(h, 1000, nullptr, FILE_BEGIN), 1000u);
    EXPECT_TRUE(WriteFile(h, buf, 4, &n, nullptr));
    EXPECT_EQ(n, 4u);
    EXPECT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
    EXPECT_EQ(n, 3u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(rec.closes, 1);
    // Calls arrive in the order they were issued. The ioctl's input size of 4 is recorded, and
    // FILE_BEGIN is forwarded as method 0.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"ioctl 2230272 4", "seek 1000 0", "write 4", "read 3"}));
}

TEST_F(DeviceCalls, NamesAreFoundWithoutRegardToCase) {
    // A lower-case name still finds TST1:, and OPEN_ALWAYS is forwarded just as OPEN_EXISTING is.
    HANDLE h = CreateFileW(u"tst1:", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(rec.opened, (std::vector<DWORD>{GENERIC_READ, FILE_SHARE_READ, OPEN_ALWAYS}));
    CloseHandle(h);
}

TEST_F(DeviceCalls, BadOpensFailWithTheirLastError) {
    // An unregistered name and an empty name both give ERROR_FILE_NOT_FOUND. A null name and
    // CREATE_ALWAYS on a registered name both give ERROR_INVALID_PARAMETER.
    struct Case {
        const WCHAR* name;
        DWORD disposition;
        DWORD error;
    } cases[] = {
        {u"NOPE:", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {u"", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {nullptr, OPEN_EXISTING, ERROR_INVALID_PARAMETER},
        {u"TST1:", CREATE_ALWAYS, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        // Cleared first so the check below sees the error this call set, not one left from the
        // previous case.
        SetLastError(0);
        EXPECT_EQ(CreateFileW(c.name, GENERIC_READ, 0, nullptr, c.disposition, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // None of the failing opens reaches the driver.
    EXPECT_EQ(rec.opens, 0);
}

TEST_F(DeviceCalls, BadHandlesFailWithoutReachingADriver) {
    // A handle that was valid and is now closed must be rejected like one never issued.
    HANDLE closed = Open();
    ASSERT_TRUE(CloseHandle(closed));
    // Null, INVALID_HANDLE_VALUE, the closed handle, and an arbitrary value never handed out.
    const HANDLE bad[] = {nullptr, INVALID_HANDLE_VALUE, closed, reinterpret_cast<HANDLE>(0x1234567)};
    for (HANDLE h : bad) {
        // n starts at 7 so the checks below show that ReadFile and WriteFile set the count to zero
        // even when they fail.
        DWORD n = 7, addr = 0;
        BYTE buf[2] = {};
        SetLastError(0);
        EXPECT_FALSE(DeviceIoControl(h, 1, &addr, 4, nullptr, 0, nullptr, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(ReadFile(h, buf, 2, &n, nullptr));
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        // Set to 7 again so WriteFile's zeroing is checked apart from ReadFile's.
        n = 7;
        EXPECT_FALSE(WriteFile(h, buf, 2, &n, nullptr));
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        // Closing fails too, including a second close of the already-closed handle.
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(DeviceCalls, SharingFollowsTheShareModes) {
    // Both opens ask for GENERIC_READ | GENERIC_WRITE, so the second opens only when each side
    // shares both read and write. Sharing read alone, as in the fourth case, is refused.
    struct Case {
        DWORD firstShare, secondShare;
        bool secondOpens;
    } cases[] = {
        {0, 0, false},
        {FILE_SHARE_READ | FILE_SHARE_WRITE, 0, false},
        {0, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {FILE_SHARE_READ, FILE_SHARE_READ, false},  // both also write
        {FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
    };
    for (const auto& c : cases) {
        HANDLE first = Open(c.firstShare);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        SetLastError(0);
        HANDLE second = Open(c.secondShare);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens) << c.firstShare << "/" << c.secondShare;
        // A refused second open must leave ERROR_SHARING_VIOLATION.
        if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
        else EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        // The first handle is closed each round so the next case starts with the device unopened.
        CloseHandle(first);
    }
    // Once closed, the device opens again.
    HANDLE again = Open();
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

TEST_F(DeviceCalls, AccessAndArgumentsAreChecked) {
    HANDLE readOnly = Open(0, GENERIC_READ);
    BYTE buf[2] = {};
    DWORD n = 0;
    // A write through a read-only handle is refused as an access error, not as a bad argument.
    EXPECT_FALSE(WriteFile(readOnly, buf, 2, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A null buffer with a non-zero count is rejected as a bad parameter.
    EXPECT_FALSE(ReadFile(readOnly, nullptr, 2, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // 7 is outside FILE_BEGIN, FILE_CURRENT and FILE_END, so the move fails.
    EXPECT_EQ(SetFilePointer(readOnly, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
    LONG high = 1;
    // A non-zero high half of the distance is refused with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(SetFilePointer(readOnly, 0, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(readOnly);
    // None of the rejected calls reached the device.
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(DeviceCalls, ACountAboveTheRequestIsClipped) {
    // The device will claim 100 bytes for a 4-byte read.
    rec.reportCount = 100;
    HANDLE h = Open();
    BYTE buf[4] = {};
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
    EXPECT_EQ(n, 4u);
    CloseHandle(h);
}

}  // namespace
