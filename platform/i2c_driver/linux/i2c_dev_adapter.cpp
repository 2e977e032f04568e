/*
 * Implements the i2c-dev back end. I2cDevAdapter::Open opens the node through I2cDevSystemCalls,
 * requires plain-I2C support from I2C_FUNCS and takes a non-blocking flock. It then hands the
 * descriptor to I2cDevBus, which owns it until destruction. SelectAddress probes an address with
 * I2C_SLAVE and records, per address, that it was probed and whether a kernel driver holds it.
 * Each Write and Read prefixes the position as a sub-address and issues one I2C_RDWR, and
 * TransferError turns errno into the error codes the simulated bus uses as well.
 */
#include "i2c_driver/linux/i2c_dev_adapter.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/coredll.h"
#include "core/process_name.h"

namespace {

// Result turns libc's -1-and-errno convention into a negative errno, so callers test r < 0 and
// compare against values such as -EBUSY.
class LibcSystemCalls : public I2cDevSystemCalls {
public:
    int Open(const char* path, int flags) override { return Result(::open(path, flags)); }
    int Close(int fd) override { return Result(::close(fd)); }
    int Ioctl(int fd, unsigned long request, void* arg) override { return Result(::ioctl(fd, request, arg)); }
    int Flock(int fd, int operation) override { return Result(::flock(fd, operation)); }
    void Report(std::string_view line) override {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    }

private:
    static int Result(int r) { return r < 0 ? -errno : r; }
};

// What went wrong on the bus, as the simulated bus reports it too.
DWORD TransferError(int err, bool reading) {
    // Any errno not listed becomes a fault by direction: EIO during a read gives ERROR_READ_FAULT,
    // during a write ERROR_WRITE_FAULT.
    switch (err) {
    case ENXIO:      // no acknowledge to the address (most adapters)
    case EREMOTEIO:  // no acknowledge to the address or to a data byte
        return ERROR_I2C_NO_ACK;
    case ETIMEDOUT:
        return ERROR_I2C_TIMEOUT;
    case EAGAIN:  // arbitration lost to another master
        return ERROR_I2C_ARBITRATION_LOST;
    case EBUSY:  // the bus stayed busy
        return ERROR_BUSY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EOPNOTSUPP:
        return ERROR_NOT_SUPPORTED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENODEV:
    case ESHUTDOWN:  // the adapter went away or was suspended
        return ERROR_DEV_NOT_EXIST;
    default:
        return reading ? ERROR_READ_FAULT : ERROR_WRITE_FAULT;
    }
}

class I2cDevBus : public I2cBus {
public:
    // Takes the descriptor, already locked by Open. The destructor unlocks and closes it, and
    // copying is deleted so that only one object ever closes it.
    I2cDevBus(int fd, const I2cDevSettings& settings, std::shared_ptr<I2cDevSystemCalls> system)
        : m_fd(fd), m_settings(settings), m_system(std::move(system)) {}
    ~I2cDevBus() override {
        // Not left to the close: a short reference another process takes
        // (a reader of /proc/PID/fd) would keep the node locked.
        m_system->Flock(m_fd, LOCK_UN);
        m_system->Close(m_fd);
    }
    I2cDevBus(const I2cDevBus&) = delete;
    I2cDevBus& operator=(const I2cDevBus&) = delete;

    BOOL SelectAddress(BYTE address) override {
        if (address > I2C_MAX_7BIT_ADDRESS) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // I2C_SLAVE only asks whether a kernel driver is bound at the
        // address; the transfers below carry their address themselves.
        const int r = m_system->Ioctl(m_fd, I2C_SLAVE, reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)));
        // -EBUSY means a kernel driver is bound. The address is still accepted, but it is marked
        // owned, so with the guards on every transfer to it is refused. Any other failure leaves
        // both bits as an earlier call set them.
        if (r < 0 && r != -EBUSY) {
            SetLastError(TransferError(-r, false));
            return FALSE;
        }
        // A later probe that is not busy clears the owned bit again.
        m_checked.set(address);
        m_owned.set(address, r == -EBUSY);
        return TRUE;
    }

    bool PositionFits(DWORD position) const override {
        // With 2 sub-address bytes, 0xFFFF fits and 0x10000 does not (0x10000 >> 16 is 1). With 0
        // bytes the shift is 0, so only position 0 fits.
        return (position >> (8 * m_settings.subAddressBytes)) == 0;
    }

    BOOL Write(BYTE address, DWORD position, const BYTE* data, DWORD count) override {
        // The sub-address shares the one message with the data, so with 2 bytes at most 8190 data
        // bytes go, keeping the message at 8192.
        if (!Allowed(address, position, data, count, I2C_DEV_MAX_MESSAGE - m_settings.subAddressBytes)) return FALSE;
        std::vector<BYTE> bytes = SubAddress(position);
        // With count 0 the message carries only the sub-address bytes.
        if (count) bytes.insert(bytes.end(), data, data + count);
        i2c_msg message{address, 0, static_cast<__u16>(bytes.size()), bytes.data()};
        return Transfer(&message, 1, false);
    }

    BOOL Read(BYTE address, DWORD position, BYTE* data, DWORD count) override {
        // The sub-address travels in its own message here, so the read alone may use the whole
        // limit.
        if (!Allowed(address, position, data, count, I2C_DEV_MAX_MESSAGE)) return FALSE;
        std::vector<BYTE> sub = SubAddress(position);
        i2c_msg messages[2] = {
            {address, 0, static_cast<__u16>(sub.size()), sub.data()},
            {address, I2C_M_RD, static_cast<__u16>(count), data},
        };
        // With no sub-address the device reads on from where it is.
        return sub.empty() ? Transfer(&messages[1], 1, true) : Transfer(messages, 2, true);
    }

private:
    // The checks that keep a transfer off the bus.
    bool Allowed(BYTE address, DWORD position, const void* data, DWORD count, DWORD maxCount) {
        DWORD error = ERROR_SUCCESS;
        // Parameter errors come first, then the guards in order: reserved, not probed, owned. With
        // guards off, only the parameter check remains. An address whose probe returned -EBUSY
        // ends in ERROR_I2C_ADDRESS_OWNED.
        if (address > I2C_MAX_7BIT_ADDRESS || (!data && count) || count > maxCount || !PositionFits(position))
            error = ERROR_INVALID_PARAMETER;
        else if (m_settings.guards && IsReservedI2cAddress(address))
            error = ERROR_I2C_RESERVED_ADDRESS;
        else if (m_settings.guards && !m_checked.test(address))
            error = ERROR_INVALID_PARAMETER;  // no address control for it: ownership unknown
        else if (m_settings.guards && m_owned.test(address))
            error = ERROR_I2C_ADDRESS_OWNED;
        if (error != ERROR_SUCCESS) SetLastError(error);
        return error == ERROR_SUCCESS;
    }

    std::vector<BYTE> SubAddress(DWORD position) const {
        std::vector<BYTE> bytes;
        // Most significant byte first: position 0x0123 with 2 bytes gives {0x01, 0x23}. With 0
        // bytes the vector stays empty.
        for (unsigned i = m_settings.subAddressBytes; i-- > 0;) bytes.push_back(static_cast<BYTE>(position >> (8 * i)));
        return bytes;
    }

    // One I2C_RDWR: every message joined by repeated starts, one stop.
    BOOL Transfer(i2c_msg* messages, unsigned count, bool reading) {
        i2c_rdwr_ioctl_data request{messages, count};
        const int r = m_system->Ioctl(m_fd, I2C_RDWR, &request);
        // The kernel returns how many messages went through. A non-negative count short of all of
        // them is still a fault, reported by direction.
        if (r == static_cast<int>(count)) return TRUE;
        SetLastError(r < 0 ? TransferError(-r, reading) : (reading ? ERROR_READ_FAULT : ERROR_WRITE_FAULT));
        return FALSE;
    }

    int m_fd;
    I2cDevSettings m_settings;
    std::shared_ptr<I2cDevSystemCalls> m_system;
    // One bit per 7-bit address, 128 in all, indexed by the address itself.
    std::bitset<I2C_MAX_7BIT_ADDRESS + 1> m_checked;
    std::bitset<I2C_MAX_7BIT_ADDRESS + 1> m_owned;
};

}  // namespace

std::shared_ptr<I2cDevSystemCalls> LinuxI2cDevSystemCalls() {
    // Created on the first call and shared by every adapter that takes the default.
    static const auto system = std::make_shared<LibcSystemCalls>();
    return system;
}

I2cDevAdapter::I2cDevAdapter(std::string nodePath, I2cDevSettings settings, std::shared_ptr<I2cDevSystemCalls> system)
    : m_nodePath(std::move(nodePath)), m_settings(settings), m_system(std::move(system)) {}

// desiredAccess is not used: the node is always opened read-write. Only shareMode matters,
// choosing an exclusive or a shared lock.
std::unique_ptr<I2cBus> I2cDevAdapter::Open(DWORD, DWORD shareMode) {
    const std::string& node = m_nodePath;
    // Writes one line to the bench, prefixed with the process name, sets the error and yields no
    // bus.
    auto fail = [&](DWORD error, const std::string& line) -> std::unique_ptr<I2cBus> {
        m_system->Report(std::string(ProcessName()) + ": " + line);
        SetLastError(error);
        return nullptr;
    };
    // Refused before the node is touched and without a report. This also keeps the shift in
    // PositionFits at no more than 16.
    if (m_settings.subAddressBytes > 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int fd = m_system->Open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // Each errno gets its own error code and a line telling the user what to do. Anything
        // unlisted reports strerror under ERROR_GEN_FAILURE.
        switch (-fd) {
        case ENOENT:
            return fail(ERROR_FILE_NOT_FOUND, node + " does not exist: load the i2c-dev module (modprobe i2c-dev) "
                                                      "and check the bus number (i2cdetect -l)");
        case ENOTDIR:
            return fail(ERROR_PATH_NOT_FOUND, node + " does not exist: name an i2c-dev node such as /dev/i2c-1");
        case EACCES:
        case EPERM:
            return fail(ERROR_ACCESS_DENIED, "no permission to open " + node +
                                                 ": join the i2c group (sudo usermod -aG i2c $USER, then log in again)");
        case ENODEV:
        case ENXIO:
            return fail(ERROR_DEV_NOT_EXIST, node + " has no adapter behind it: load the i2c-dev module and the "
                                                     "adapter's driver");
        case EBUSY:
            return fail(ERROR_SHARING_VIOLATION, node + " is in use");
        default:
            return fail(ERROR_GEN_FAILURE, "cannot open " + node + ": " + std::strerror(-fd));
        }
    }
    // From here on a failure closes the node again.
    auto failClosed = [&](DWORD error, const std::string& line) {
        // Closes the node before reporting, so a refused open leaves no descriptor behind.
        m_system->Close(fd);
        return fail(error, line);
    };
    unsigned long funcs = 0;
    const int r = m_system->Ioctl(fd, I2C_FUNCS, &funcs);
    if (r < 0) {
        // ENOTTY or EINVAL means the file does not take i2c ioctls at all, as with a regular file
        // or a different device.
        if (r == -ENOTTY || r == -EINVAL)
            return failClosed(ERROR_BAD_DEVICE, node + " is not an i2c-dev adapter node: name one of /dev/i2c-N "
                                                       "(i2cdetect -l lists them)");
        return failClosed(ERROR_GEN_FAILURE, "cannot ask " + node + " what it offers: " + std::strerror(-r));
    }
    // I2C_RDWR with repeated starts needs I2C_FUNC_I2C. An SMBus-only adapter cannot run the
    // combined read that Read sends.
    if (!(funcs & I2C_FUNC_I2C))
        return failClosed(ERROR_NOT_SUPPORTED, "the adapter at " + node +
                                                   " offers only SMBus transfers, not plain I2C: use another adapter");
    // The lock keeps other programs that lock the node, and other handles
    // of this one, off the adapter while the handle lives.
    const int l = m_system->Flock(fd, (shareMode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB);
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for the other
    // holder.
    if (l == -EWOULDBLOCK)
        return failClosed(ERROR_SHARING_VIOLATION, node + " is held by another program: close it and try again");
    if (l < 0) return failClosed(ERROR_GEN_FAILURE, "cannot lock " + node + ": " + std::strerror(-l));
    // Clears any error left by the steps above, so a successful open reports ERROR_SUCCESS.
    SetLastError(ERROR_SUCCESS);
    return std::make_unique<I2cDevBus>(fd, m_settings, m_system);
}
