// The I2C bus driver behind "I2C2:" is split in two: a stream front that
// keeps the slave address and the device position the program sets (the
// address control and the seek), and a bus back end that moves bytes: the
// simulated bus, or a real adapter through the kernel's i2c-dev interface.
#pragma once

#include <memory>

#include "core/wintypes.h"

// The address control of "I2C2:": a 4-byte input, the 7-bit slave address.
inline constexpr DWORD IOCTL_I2C_SET_SLAVE_ADDRESS = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x200, METHOD_BUFFERED, FILE_ANY_ACCESS);
static_assert(IOCTL_I2C_SET_SLAVE_ADDRESS == 0x220800);
inline constexpr DWORD I2C_MAX_7BIT_ADDRESS = 0x7F;

// One open adapter. Every call returns FALSE and sets the last error on
// failure; a transfer reports success, with the full count, only when all of
// it went through.
class I2cBus {
public:
    // Releases the adapter, and its lock explicitly: a lock that waits for
    // the close lasts as long as any other reference to the open file.
    virtual ~I2cBus() = default;
    // Called by the address control; puts nothing on the bus.
    virtual BOOL SelectAddress(BYTE address) = 0;
    // Whether a device position can be sent to a device (its sub-address).
    virtual bool PositionFits(DWORD position) const = 0;
    virtual BOOL Write(BYTE address, DWORD position, const BYTE* data, DWORD count) = 0;
    virtual BOOL Read(BYTE address, DWORD position, BYTE* data, DWORD count) = 0;
};

// What a bus back end offers the front: opening the adapter, held
// exclusively for the life of the returned bus when shareMode is 0 (also
// against other processes), and free again once that bus is gone.
class I2cBusBackEnd {
public:
    virtual ~I2cBusBackEnd() = default;
    virtual std::unique_ptr<I2cBus> Open(DWORD desiredAccess, DWORD shareMode) = 0;
};
