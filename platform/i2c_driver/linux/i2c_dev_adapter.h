// The real bus: an I2C adapter of the Linux kernel, reached through its
// i2c-dev node (/dev/i2c-N). The device position is the sub-address sent
// before the data, as serial EEPROMs and register-mapped chips take it.
#pragma once

#include <bitset>
#include <memory>
#include <string>
#include <string_view>

#include "i2c_driver/i2c_bus.h"

// The system calls the back end makes, so tests can replace the kernel.
// Each returns what the libc call returns on success and -errno on failure.
class I2cDevSystemCalls {
public:
    virtual ~I2cDevSystemCalls() = default;
    virtual int Open(const char* path, int flags) = 0;
    virtual int Close(int fd) = 0;
    // arg is the ioctl's third argument: a pointer, or a value such as the
    // slave address of I2C_SLAVE.
    virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual int Flock(int fd, int operation) = 0;
    // One line for the person at the bench (stderr).
    virtual void Report(std::string_view line) = 0;
};

// The libc calls.
std::shared_ptr<I2cDevSystemCalls> LinuxI2cDevSystemCalls();

// Chosen with the bus (i2c_driver/bus_select.h).
struct I2cDevSettings {
    unsigned subAddressBytes = 2;  // 2 (most significant first), 1 or 0
    // Keep transfers off the reserved addresses and off addresses a kernel
    // driver owns, as i2c-tools do.
    bool guards = true;
};

// The kernel's i2c-dev refuses longer messages.
inline constexpr DWORD I2C_DEV_MAX_MESSAGE = 8192;

// Reserved on every I2C bus: general call, CBUS, other bus formats,
// high-speed master codes (0x00-0x07) and 10-bit addressing (0x78-0x7F).
constexpr bool IsReservedI2cAddress(BYTE address) { return address < 0x08 || address > 0x77; }

class I2cDevAdapter : public I2cBusBackEnd {
public:
    I2cDevAdapter(std::string nodePath, I2cDevSettings settings,
                  std::shared_ptr<I2cDevSystemCalls> system = LinuxI2cDevSystemCalls());
    std::unique_ptr<I2cBus> Open(DWORD desiredAccess, DWORD shareMode) override;

    const std::string& NodePath() const { return m_nodePath; }
    const I2cDevSettings& Settings() const { return m_settings; }

private:
    std::string m_nodePath;
    I2cDevSettings m_settings;
    std::shared_ptr<I2cDevSystemCalls> m_system;
};
