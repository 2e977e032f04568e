// The i2c-dev back end over a scripted kernel: what it asks the kernel, and
// what it makes of the answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/coredll.h"
#include "core/process_name.h"
#include "i2c_driver/linux/i2c_dev_adapter.h"

namespace {

// One I2C message as the scripted kernel saw it in an I2C_RDWR call, kept in a form tests can
// compare with the messages they expect.
struct Message {
    unsigned addr;
    unsigned flags;
    unsigned len;
    // Only write messages fill this. Read messages stay empty, because the kernel fills their
    // buffer instead of recording it.
    std::vector<BYTE> bytes;  // what a write message carries
    // The defaulted comparison covers all four fields, so an expected read message must also have
    // empty bytes.
    bool operator==(const Message&) const = default;
};

using Transfer = std::vector<Message>;

// gtest calls this to print a Message in failure output: address, flags and bytes in hex, length
// in decimal.
void PrintTo(const Message& m, std::ostream* os) {
    *os << "{addr 0x" << std::hex << m.addr << ", flags 0x" << m.flags << std::dec << ", len " << m.len;
    for (BYTE b : m.bytes) *os << " " << std::hex << int(b) << std::dec;
    *os << "}";
}

// Builds an expected write message: flags 0, and len taken from the byte count, so a six-byte
// vector gives len 6.
Message W(unsigned addr, std::vector<BYTE> bytes) {
    auto len = static_cast<unsigned>(bytes.size());
    return {addr, 0, len, std::move(bytes)};
}
// Builds an expected read message: the I2C_M_RD flag, len bytes asked for, and nothing recorded.
Message R(unsigned addr, unsigned len) { return {addr, I2C_M_RD, len, {}}; }

// A kernel that answers from a script and records what it was asked. Locks
// behave as flock's do: one exclusive holder per node, dropped by LOCK_UN or
// when the last reference to the open file goes.
class ScriptedKernel : public I2cDevSystemCalls {
public:
    // Open returns the mapped errno negated, and no descriptor is made.
    std::map<std::string, int> openErrors;  // path -> errno
    // Nonzero makes I2C_FUNCS fail with this errno instead of answering funcs.
    int funcsError = 0;
    // The default includes I2C_FUNC_I2C, so an open passes the functionality check unless a test
    // changes this.
    unsigned long funcs = I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL;
    // I2C_SLAVE answers EBUSY for these. I2C_RDWR does not look at them, so an unguarded transfer
    // to an owned address still goes through here.
    std::set<unsigned> ownedAddresses;  // a kernel driver is bound there
    int slaveError = 0;                 // another failure of I2C_SLAVE
    // Consumed front first, one per call. Set it again before each call that must fail.
    std::vector<int> rdwrResults;       // one per I2C_RDWR; none: all messages went through
    // Every read message's buffer is filled with this byte, so a test can check that the bytes
    // reached the caller.
    BYTE readFill = 0xA5;

    // Recorded before the scripted result is applied, so a failed I2C_RDWR still appears here.
    std::vector<Transfer> transfers;
    // Pushed before the descriptor is checked, so a request on a bad descriptor is still counted.
    std::vector<unsigned long> requests;  // every ioctl, in order
    std::vector<std::string> reports;
    std::set<int> openFds;
    // Open files another process holds a reference to as well (a child, a
    // reader of /proc/PID/fd): their close leaves the file, and its lock.
    std::set<int> heldElsewhere;

    // The flags are kept even when the open fails, so a refused open can still be checked for
    // O_CLOEXEC.
    int Open(const char* path, int flags) override {
        lastOpenFlags = flags;
        // The kernel convention: a failure comes back as a negative errno, not as -1 with errno
        // set.
        if (auto it = openErrors.find(path); it != openErrors.end()) return -it->second;
        const int fd = m_nextFd++;
        openFds.insert(fd);
        return fd;
    }
    // A descriptor closed twice gives EBADF the second time, because the first close erased it.
    int Close(int fd) override {
        if (!openFds.erase(fd)) return -EBADF;
        // Mirrors flock: the lock survives a close while another process shares the open file.
        // Only an explicit LOCK_UN ends it then.
        if (!heldElsewhere.count(fd)) Unlock(fd);
        return 0;
    }
    int Ioctl(int fd, unsigned long request, void* arg) override {
        requests.push_back(request);
        if (!openFds.count(fd)) return -EBADF;
        switch (request) {
        case I2C_FUNCS:
            if (funcsError) return -funcsError;
            *static_cast<unsigned long*>(arg) = funcs;
            return 0;
        case I2C_SLAVE: {
            // I2C_SLAVE passes the address in the pointer argument itself, so it is cast back to
            // an integer rather than dereferenced.
            const auto address = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(arg));
            // Addresses above 0x7F get EINVAL before any scripted error or ownership is
            // considered.
            if (address > 0x7F) return -EINVAL;
            if (slaveError) return -slaveError;
            return ownedAddresses.count(address) ? -EBUSY : 0;
        }
        case I2C_RDWR: {
            auto* data = static_cast<i2c_rdwr_ioctl_data*>(arg);
            Transfer t;
            for (unsigned i = 0; i < data->nmsgs; ++i) {
                const i2c_msg& m = data->msgs[i];
                Message rec{m.addr, m.flags, m.len, {}};
                // Reads are satisfied with readFill across the whole len, and writes have their
                // payload copied out for comparison.
                if (m.flags & I2C_M_RD)
                    std::fill(m.buf, m.buf + m.len, readFill);
                else
                    rec.bytes.assign(m.buf, m.buf + m.len);
                t.push_back(rec);
            }
            transfers.push_back(t);
            // With no scripted result, the count of messages is returned, which is the kernel's
            // answer when every message went through.
            if (rdwrResults.empty()) return static_cast<int>(data->nmsgs);
            const int r = rdwrResults.front();
            rdwrResults.erase(rdwrResults.begin());
            return r;
        }
        default:
            return -ENOTTY;
        }
    }
    // The operation is recorded before the descriptor check, so even a refused unlock shows in
    // lastFlock.
    int Flock(int fd, int operation) override {
        lastFlock = operation;
        if (!openFds.count(fd)) return -EBADF;
        if (operation & LOCK_UN) {
            Unlock(fd);
            return 0;
        }
        // A missing LOCK_EX is treated as shared. LOCK_NB is not looked at, and a conflict always
        // fails at once.
        const bool exclusive = operation & LOCK_EX;
        // An exclusive lock is refused while another descriptor holds it exclusively or anyone
        // holds it shared. A shared lock is refused only by another exclusive holder.
        if ((m_lockHolder != -1 && m_lockHolder != fd) || (exclusive && !m_sharedHolders.empty()))
            return -EWOULDBLOCK;
        if (exclusive)
            m_lockHolder = fd;
        else
            m_sharedHolders.insert(fd);
        return 0;
    }
    // Stands in for the adapter's one-line diagnostics, so a test can count them and read what
    // they say.
    void Report(std::string_view line) override { reports.emplace_back(line); }

    // Only the most recent call's value is kept, so a test checks it right after the call it is
    // about.
    int lastOpenFlags = 0;
    int lastFlock = 0;

private:
    // Drops whatever lock this descriptor holds, exclusive or shared. It does nothing if the
    // descriptor holds none.
    void Unlock(int fd) {
        if (m_lockHolder == fd) m_lockHolder = -1;
        m_sharedHolders.erase(fd);
    }

    // Descriptors count up from 3 and are never reused, so a closed one stays invalid for the rest
    // of a test.
    int m_nextFd = 3;
    int m_lockHolder = -1;
    std::set<int> m_sharedHolders;
};

const char* const kNode = "/dev/i2c-2";

class I2cDevTest : public ::testing::Test {
protected:
    // Shared with every adapter a test makes, so the test can script the kernel and then inspect
    // what was asked of it.
    std::shared_ptr<ScriptedKernel> kernel = std::make_shared<ScriptedKernel>();

    // The adapter is a local, so the bus it returns must keep working after the adapter is gone.
    // Share mode 0 asks for exclusive use.
    std::unique_ptr<I2cBus> OpenBus(I2cDevSettings settings = {}) {
        I2cDevAdapter adapter(kNode, settings, kernel);
        auto bus = adapter.Open(GENERIC_READ | GENERIC_WRITE, 0);
        EXPECT_NE(bus, nullptr) << "last error " << GetLastError();
        return bus;
    }
};

// ---- Open ------------------------------------------------------------------

TEST_F(I2cDevTest, OpenAsksForPlainI2cAndLocksExclusively) {
    // Default settings, full access and exclusive: this expects O_RDWR with O_CLOEXEC, exactly one
    // I2C_FUNCS, a non-blocking exclusive flock, and no report.
    auto bus = OpenBus();
    EXPECT_EQ(kernel->lastOpenFlags, O_RDWR | O_CLOEXEC);
    EXPECT_EQ(kernel->requests, (std::vector<unsigned long>{I2C_FUNCS}));
    EXPECT_EQ(kernel->lastFlock, LOCK_EX | LOCK_NB);
    EXPECT_TRUE(kernel->reports.empty());
    bus.reset();
    EXPECT_TRUE(kernel->openFds.empty()) << "closing the bus closes the node";
}

// The kernel drops a flock only with the last reference to the open file,
// and other processes take short ones: the close must end the lock itself.
TEST_F(I2cDevTest, CloseEndsTheLockWhileAnotherReferenceLives) {
    I2cDevAdapter adapter(kNode, {}, kernel);
    // Runs once exclusive (share mode 0) and once shared, since both kinds of lock must be ended
    // by the close.
    for (DWORD shareMode : {0u, DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE)}) {
        SCOPED_TRACE(testing::Message() << "share mode " << shareMode);
        auto bus = adapter.Open(GENERIC_READ | GENERIC_WRITE, shareMode);
        ASSERT_NE(bus, nullptr);
        ASSERT_EQ(kernel->openFds.size(), 1u);
        // Pretends another process also holds this open file, so Close alone would leave the lock.
        // Only the adapter's own LOCK_UN can free the node.
        kernel->heldElsewhere.insert(*kernel->openFds.begin());
        bus.reset();
        EXPECT_EQ(kernel->lastFlock, LOCK_UN);
        EXPECT_TRUE(kernel->openFds.empty());
        // Asks for an exclusive open, which succeeds only if no lock of either kind is left.
        auto again = adapter.Open(GENERIC_READ | GENERIC_WRITE, 0);
        EXPECT_NE(again, nullptr) << "last error " << GetLastError();
    }
}

TEST_F(I2cDevTest, SecondExclusiveOpenIsASharingViolationUntilTheFirstCloses) {
    I2cDevAdapter adapter(kNode, {}, kernel);
    auto first = adapter.Open(GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_NE(first, nullptr);

    // Cleared first, so the check below proves the refused open set the error itself.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(adapter.Open(GENERIC_READ | GENERIC_WRITE, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // The second open got its own descriptor before the lock was refused, and it must close it
    // again.
    EXPECT_EQ(kernel->openFds.size(), 1u) << "the refused open closes its node";
    ASSERT_EQ(kernel->reports.size(), 1u);
    EXPECT_NE(kernel->reports[0].find(kNode), std::string::npos);

    first.reset();
    EXPECT_NE(adapter.Open(GENERIC_READ | GENERIC_WRITE, 0), nullptr);
}

TEST_F(I2cDevTest, SharedOpensCoexistButKeepAnExclusiveOneOut) {
    I2cDevAdapter adapter(kNode, {}, kernel);
    // GENERIC_READ with both share flags takes a shared lock, which two handles can hold at once.
    auto a = adapter.Open(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    auto b = adapter.Open(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(adapter.Open(GENERIC_READ | GENERIC_WRITE, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
}

struct OpenFailureCase {
    const char* name;
    // A nonzero value makes the scripted Open fail with it.
    int openErrno;   // 0: the open succeeds
    int funcsErrno;  // 0: I2C_FUNCS answers
    unsigned long funcs;
    DWORD lastError;
    const char* advice;  // a word the line on stderr must carry
};

// Gives each parameterized case its name in gtest output.
void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }

class OpenFailureTest : public I2cDevTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailureTest, GivesItsOwnLastErrorAndOneLineNamingTheNode) {
    const OpenFailureCase& c = GetParam();
    if (c.openErrno) kernel->openErrors[kNode] = c.openErrno;
    kernel->funcsError = c.funcsErrno;
    kernel->funcs = c.funcs;
    I2cDevAdapter adapter(kNode, {}, kernel);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(adapter.Open(GENERIC_READ | GENERIC_WRITE, 0), nullptr);
    EXPECT_EQ(GetLastError(), c.lastError);
    ASSERT_EQ(kernel->reports.size(), 1u);
    EXPECT_NE(kernel->reports[0].find(kNode), std::string::npos) << kernel->reports[0];
    EXPECT_NE(kernel->reports[0].find(c.advice), std::string::npos) << kernel->reports[0];
    // rfind from position 0 is a prefix test: the report must start with the process name and ":
    // ".
    EXPECT_EQ(kernel->reports[0].rfind(std::string(ProcessName()) + ": ", 0), 0u)
        << "begins with the executable's name: " << kernel->reports[0];
    EXPECT_TRUE(kernel->openFds.empty()) << "nothing stays open";
}

// The first four cases fail at the open itself. The last two open, then fail the functionality
// check: one because I2C_FUNCS errors, one because the answer lacks I2C_FUNC_I2C.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"MissingNode", ENOENT, 0, I2C_FUNC_I2C, ERROR_FILE_NOT_FOUND, "i2c-dev"},
        OpenFailureCase{"PermissionDenied", EACCES, 0, I2C_FUNC_I2C, ERROR_ACCESS_DENIED, "i2c group"},
        OpenFailureCase{"NotPermitted", EPERM, 0, I2C_FUNC_I2C, ERROR_ACCESS_DENIED, "i2c group"},
        OpenFailureCase{"NoAdapterBehindNode", ENXIO, 0, I2C_FUNC_I2C, ERROR_DEV_NOT_EXIST, "i2c-dev"},
        OpenFailureCase{"NotAnI2cDevNode", 0, ENOTTY, 0, ERROR_BAD_DEVICE, "not an i2c-dev"},
        OpenFailureCase{"SmbusOnlyAdapter", 0, 0, I2C_FUNC_SMBUS_EMUL, ERROR_NOT_SUPPORTED, "SMBus"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(I2cDevTest, SubAddressWidthBeyondTwoIsRefusedAtOpen) {
    // Settings are sub-address width 3 with guards on. The width is checked before the node is
    // opened, so no descriptor is left.
    I2cDevAdapter adapter(kNode, {3, true}, kernel);
    EXPECT_EQ(adapter.Open(GENERIC_READ | GENERIC_WRITE, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(kernel->openFds.empty());
}

// ---- The messages ----------------------------------------------------------

struct MessageCase {
    const char* name;
    unsigned width;
    DWORD position;
    // An empty vector selects a read, so a case cannot describe a zero-length write.
    std::vector<BYTE> data;  // written; empty: a read of readCount bytes
    DWORD readCount;
    Transfer expected;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class MessageTest : public I2cDevTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MessageTest, OneRdwrCallWithTheseMessages) {
    const MessageCase& c = GetParam();
    // Guards are on, so SelectAddress must come first. Clearing requests afterwards leaves only
    // the transfer's own ioctls to compare.
    auto bus = OpenBus({c.width, true});
    ASSERT_TRUE(bus->SelectAddress(0x50));
    kernel->requests.clear();
    ASSERT_TRUE(bus->PositionFits(c.position));
    // Zeroed first, so a read that did not touch the buffer would differ from readFill.
    std::vector<BYTE> got(c.readCount, 0);
    if (c.data.empty())
        ASSERT_TRUE(bus->Read(0x50, c.position, got.data(), c.readCount)) << GetLastError();
    else
        ASSERT_TRUE(bus->Write(0x50, c.position, c.data.data(), static_cast<DWORD>(c.data.size()))) << GetLastError();
    EXPECT_EQ(kernel->requests, (std::vector<unsigned long>{I2C_RDWR})) << "one ioctl, nothing else";
    ASSERT_EQ(kernel->transfers.size(), 1u);
    EXPECT_EQ(kernel->transfers[0], c.expected);
    // Only reads have bytes to compare.
    if (!c.data.empty()) return;
    EXPECT_EQ(got, std::vector<BYTE>(c.readCount, kernel->readFill)) << "the bytes land in the caller's buffer";
}

const std::vector<BYTE> kInteger = {0xEF, 0xBE, 0xAD, 0xDE};
const std::vector<BYTE> kDouble = {0x18, 0x2D, 0x44, 0x54, 0xFB, 0x21, 0x09, 0x40};
const std::vector<BYTE> kString = {'b', 'e', 'n', 'c', 'h', '-', '0', '1', 0, 0};

// Prepends sub-address bytes to a payload: a takes a copy, so the shared payload constants stay
// unchanged.
std::vector<BYTE> Cat(std::vector<BYTE> a, const std::vector<BYTE>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A width-2 sub-address is sent high byte first: 1000 is 0x03E8, giving 0x03 0xE8, and 2000 gives
// 0x07 0xD0. A read is a sub-address write plus a read message in one call. With width 0 a read is
// the read message alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageTest,
    ::testing::Values(
        // i2ctransfer -y 2 w6@0x50 0x00 0x00 0xef 0xbe 0xad 0xde
        MessageCase{"IntegerWrite16", 2, 0, kInteger, 0, {W(0x50, Cat({0x00, 0x00}, kInteger))}},
        // i2ctransfer -y 2 w2@0x50 0x00 0x00 r4
        MessageCase{"IntegerRead16", 2, 0, {}, 4, {W(0x50, {0x00, 0x00}), R(0x50, 4)}},
        MessageCase{"DoubleWrite16", 2, 1000, kDouble, 0, {W(0x50, Cat({0x03, 0xE8}, kDouble))}},
        // i2ctransfer -y 2 w2@0x50 0x03 0xe8 r8
        MessageCase{"DoubleRead16", 2, 1000, {}, 8, {W(0x50, {0x03, 0xE8}), R(0x50, 8)}},
        MessageCase{"StringWrite16", 2, 2000, kString, 0, {W(0x50, Cat({0x07, 0xD0}, kString))}},
        MessageCase{"StringRead16", 2, 2000, {}, 10, {W(0x50, {0x07, 0xD0}), R(0x50, 10)}},
        MessageCase{"TestWrite16", 2, 0, {0x36, 0x0B}, 0, {W(0x50, {0x00, 0x00, 0x36, 0x0B})}},
        MessageCase{"TestRead16", 2, 0, {}, 6, {W(0x50, {0x00, 0x00}), R(0x50, 6)}},
        MessageCase{"TopOfTwoBytes", 2, 0xFFFF, {}, 1, {W(0x50, {0xFF, 0xFF}), R(0x50, 1)}},
        MessageCase{"IntegerWrite8", 1, 0, kInteger, 0, {W(0x50, Cat({0x00}, kInteger))}},
        MessageCase{"IntegerRead8", 1, 0, {}, 4, {W(0x50, {0x00}), R(0x50, 4)}},
        MessageCase{"RegisterWrite8", 1, 0xE8, {0x01}, 0, {W(0x50, {0xE8, 0x01})}},
        MessageCase{"RegisterRead8", 1, 0xFF, {}, 2, {W(0x50, {0xFF}), R(0x50, 2)}},
        MessageCase{"IntegerWriteNoSub", 0, 0, kInteger, 0, {W(0x50, kInteger)}},
        MessageCase{"IntegerReadNoSub", 0, 0, {}, 4, {R(0x50, 4)}}),
    [](const auto& param) { return std::string(param.param.name); });

struct FitCase {
    unsigned width;
    DWORD position;
    bool fits;
};

TEST_F(I2cDevTest, APositionThatDoesNotFitTheWidthIsRefusedOffTheBus) {
    // The widest position that fits is 0xFFFF for width 2, 0xFF for width 1 and 0 for width 0.
    // Anything larger is refused.
    const FitCase cases[] = {
        {2, 0, true},    {2, 1000, true}, {2, 2000, true}, {2, 0xFFFF, true}, {2, 0x10000, false},
        {2, 0xFFFFFFFF, false}, {1, 0xFF, true}, {1, 1000, false}, {1, 2000, false},
        {0, 0, true},    {0, 1, false},   {0, 1000, false},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " position " << c.position);
        // A fresh kernel per case, so the check that nothing was sent sees only this case's
        // transfers.
        kernel = std::make_shared<ScriptedKernel>();
        auto bus = OpenBus({c.width, true});
        ASSERT_TRUE(bus->SelectAddress(0x50));
        EXPECT_EQ(bus->PositionFits(c.position), c.fits);
        BYTE buffer[4] = {1, 2, 3, 4};
        // A position that does not fit fails both directions with ERROR_INVALID_PARAMETER before
        // anything reaches the kernel.
        EXPECT_EQ(bus->Write(0x50, c.position, buffer, 4), c.fits ? TRUE : FALSE);
        EXPECT_EQ(bus->Read(0x50, c.position, buffer, 4), c.fits ? TRUE : FALSE);
        if (!c.fits) {
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
            EXPECT_TRUE(kernel->transfers.empty());
        }
    }
}

TEST_F(I2cDevTest, ACountTooLongForOneMessageIsRefusedOffTheBus) {
    auto bus = OpenBus();
    ASSERT_TRUE(bus->SelectAddress(0x50));
    std::vector<BYTE> buffer(I2C_DEV_MAX_MESSAGE + 1);
    // A write message carries the two sub-address bytes as well.
    EXPECT_TRUE(bus->Write(0x50, 0, buffer.data(), I2C_DEV_MAX_MESSAGE - 2));
    // With width 2, a write of MAX-2 bytes becomes one message of exactly MAX bytes, the limit.
    EXPECT_EQ(kernel->transfers.back()[0].len, I2C_DEV_MAX_MESSAGE);
    // A read message carries no sub-address, so a full MAX bytes still fits.
    EXPECT_TRUE(bus->Read(0x50, 0, buffer.data(), I2C_DEV_MAX_MESSAGE));
    // Counted here, so the refusals below can be shown to add no transfer.
    const size_t sent = kernel->transfers.size();

    EXPECT_FALSE(bus->Write(0x50, 0, buffer.data(), I2C_DEV_MAX_MESSAGE - 1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(bus->Read(0x50, 0, buffer.data(), I2C_DEV_MAX_MESSAGE + 1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // 0x10004 truncated to the kernel's 16-bit message length would be 4, so the size must be
    // checked before narrowing.
    EXPECT_FALSE(bus->Read(0x50, 0, buffer.data(), 0x10004)) << "would wrap the 16-bit length";
    EXPECT_EQ(kernel->transfers.size(), sent);
}

TEST_F(I2cDevTest, NullBufferWithACountIsRefused) {
    auto bus = OpenBus();
    ASSERT_TRUE(bus->SelectAddress(0x50));
    EXPECT_FALSE(bus->Write(0x50, 0, nullptr, 4));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(bus->Read(0x50, 0, nullptr, 4));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A null buffer is refused before any ioctl is made.
    EXPECT_TRUE(kernel->transfers.empty());
}

// ---- What the kernel answers -----------------------------------------------

struct ErrorCase {
    int result;  // what I2C_RDWR returns: -errno, or a short message count
    DWORD writeError;
    DWORD readError;
};

// Most errnos map to the same last error in both directions. EIO, EPROTO and a short count depend
// on direction: write fault or read fault.
TEST_F(I2cDevTest, KernelAnswersMapToLastErrors) {
    const ErrorCase cases[] = {
        {-ENXIO, ERROR_I2C_NO_ACK, ERROR_I2C_NO_ACK},
        {-EREMOTEIO, ERROR_I2C_NO_ACK, ERROR_I2C_NO_ACK},
        {-ETIMEDOUT, ERROR_I2C_TIMEOUT, ERROR_I2C_TIMEOUT},
        {-EAGAIN, ERROR_I2C_ARBITRATION_LOST, ERROR_I2C_ARBITRATION_LOST},
        {-EBUSY, ERROR_BUSY, ERROR_BUSY},
        {-EINVAL, ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
        {-EOPNOTSUPP, ERROR_NOT_SUPPORTED, ERROR_NOT_SUPPORTED},
        {-ENOMEM, ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
        {-ENODEV, ERROR_DEV_NOT_EXIST, ERROR_DEV_NOT_EXIST},
        {-ESHUTDOWN, ERROR_DEV_NOT_EXIST, ERROR_DEV_NOT_EXIST},
        {-EIO, ERROR_WRITE_FAULT, ERROR_READ_FAULT},
        {-EPROTO, ERROR_WRITE_FAULT, ERROR_READ_FAULT},
        // Fewer messages than sent: not every one went through.
        {0, ERROR_WRITE_FAULT, ERROR_READ_FAULT},
        {1, ERROR_WRITE_FAULT, ERROR_READ_FAULT},  // a write has one message: 1 is its success
    };
    // One bus and address for all cases; only the scripted answer changes between calls.
    auto bus = OpenBus();
    ASSERT_TRUE(bus->SelectAddress(0x50));
    BYTE data[4] = {};
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kernel answers " << c.result);
        // A write is one message, so an answer of 1 is its success. A read sends two, so 1 is
        // still short there.
        if (c.result != 1) {
            // Set before each call, because every I2C_RDWR consumes one scripted answer.
            kernel->rdwrResults = {c.result};
            SetLastError(ERROR_SUCCESS);
            EXPECT_FALSE(bus->Write(0x50, 0, data, 4));
            EXPECT_EQ(GetLastError(), c.writeError);
        }
        kernel->rdwrResults = {c.result};
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(bus->Read(0x50, 0, data, 4));
        EXPECT_EQ(GetLastError(), c.readError);
    }
}

// ---- The address control and the guards ------------------------------------

TEST_F(I2cDevTest, AddressControlOnlyAsksTheKernelAndMovesNothing) {
    kernel->ownedAddresses = {0x1A};
    auto bus = OpenBus();
    kernel->requests.clear();
    EXPECT_TRUE(bus->SelectAddress(0x50));
    // SelectAddress succeeds even though I2C_SLAVE answers EBUSY here; the ownership only stops
    // later transfers.
    EXPECT_TRUE(bus->SelectAddress(0x1A)) << "an owned address is accepted; its transfers are not";
    EXPECT_EQ(kernel->requests, (std::vector<unsigned long>{I2C_SLAVE, I2C_SLAVE}));
    EXPECT_TRUE(kernel->transfers.empty());

    // 0x80 is refused before any ioctl is made, so the request count stays at the two above.
    EXPECT_FALSE(bus->SelectAddress(0x80));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(kernel->requests.size(), 2u);
}

TEST_F(I2cDevTest, AddressControlFailsOnAnUnexpectedKernelAnswer) {
    auto bus = OpenBus();
    // Set after the open, since opening does not ask I2C_SLAVE.
    kernel->slaveError = ENODEV;
    EXPECT_FALSE(bus->SelectAddress(0x50));
    EXPECT_EQ(GetLastError(), ERROR_DEV_NOT_EXIST);
}

struct GuardCase {
    BYTE address;
    DWORD guardedError;  // ERROR_SUCCESS: no guard applies
};

// A scan over every address: what each guard keeps off the bus, and that
// lifting them sends everything.
TEST_F(I2cDevTest, GuardsKeepReservedAndOwnedAddressesOffTheBusUntilLifted) {
    // Under guards, 0x00 to 0x07 and 0x78 to 0x7F are reserved and 0x1A is owned by the scripted
    // driver. The rest must reach the bus.
    const GuardCase cases[] = {
        {0x00, ERROR_I2C_RESERVED_ADDRESS}, {0x07, ERROR_I2C_RESERVED_ADDRESS},
        {0x08, ERROR_SUCCESS},              {0x1A, ERROR_I2C_ADDRESS_OWNED},
        {0x50, ERROR_SUCCESS},              {0x77, ERROR_SUCCESS},
        {0x78, ERROR_I2C_RESERVED_ADDRESS}, {0x7F, ERROR_I2C_RESERVED_ADDRESS},
    };
    for (bool guards : {true, false}) {
        // A fresh kernel for each guard setting, so ownership and records start the same both
        // times.
        kernel = std::make_shared<ScriptedKernel>();
        kernel->ownedAddresses = {0x1A};
        auto bus = OpenBus({2, guards});
        for (const GuardCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "guards " << guards << " address " << int(c.address));
            kernel->transfers.clear();
            ASSERT_TRUE(bus->SelectAddress(c.address));
            const BYTE test[2] = {0x36, 0x0B};
            BYTE reply[6] = {};
            // With guards off every address reaches the kernel, owned ones included.
            const bool reaches = !guards || c.guardedError == ERROR_SUCCESS;
            EXPECT_EQ(bus->Write(c.address, 0, test, 2), reaches ? TRUE : FALSE);
            if (!reaches) {
                EXPECT_EQ(GetLastError(), c.guardedError);
            }
            EXPECT_EQ(bus->Read(c.address, 0, reply, 6), reaches ? TRUE : FALSE);
            if (!reaches) {
                EXPECT_EQ(GetLastError(), c.guardedError);
            }
            // A transfer that reaches the kernel is recorded once for the write and once for the
            // read.
            EXPECT_EQ(kernel->transfers.size(), reaches ? 2u : 0u);
        }
    }
}

TEST_F(I2cDevTest, GuardedTransferWithoutTheAddressControlIsRefused) {
    auto bus = OpenBus();
    BYTE data[4] = {};
    // With the default settings, a transfer before any SelectAddress is refused, since there is no
    // kernel answer about the address yet.
    EXPECT_FALSE(bus->Read(0x50, 0, data, 4));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(kernel->transfers.empty());
}

TEST_F(I2cDevTest, AnAddressFreedByItsDriverIsSentAgainAfterTheNextAddressControl) {
    kernel->ownedAddresses = {0x50};
    auto bus = OpenBus();
    BYTE data[4] = {};
    ASSERT_TRUE(bus->SelectAddress(0x50));
    EXPECT_FALSE(bus->Read(0x50, 0, data, 4));
    EXPECT_EQ(GetLastError(), ERROR_I2C_ADDRESS_OWNED);
    // Ownership is learned from the answer to I2C_SLAVE, so freeing it takes effect only once
    // SelectAddress asks again.
    kernel->ownedAddresses.clear();
    ASSERT_TRUE(bus->SelectAddress(0x50));
    EXPECT_TRUE(bus->Read(0x50, 0, data, 4));
}

// ---- The real system calls, where this machine can show them ---------------

TEST(I2cDevLibcTest, MissingNodeAndNonAdapterNodeAreTold) {
    // These run against the real system calls, since no kernel is passed to the adapter.
    struct Case {
        const char* node;
        DWORD error;
    } cases[] = {
        {"/dev/i2c-quorvela-none", ERROR_FILE_NOT_FOUND},
        {"/dev/null/i2c-1", ERROR_PATH_NOT_FOUND},
        {"/dev/null", ERROR_BAD_DEVICE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        I2cDevAdapter adapter(c.node, {});
        // With the real calls, the report goes to stderr, so it is captured to check that it names
        // the node.
        testing::internal::CaptureStderr();
        EXPECT_EQ(adapter.Open(GENERIC_READ | GENERIC_WRITE, 0), nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_NE(said.find(c.node), std::string::npos) << said;
    }
}

}  // namespace
