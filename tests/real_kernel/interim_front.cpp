// A stand-in for the stream front of "I2C2:" until the real one is built:
// the address control, the seek from the beginning, and transfers at the
// position, over a bus back end.
#include <memory>

#include "core/coredll.h"
#include "core/stream_driver.h"
#include "i2c_driver/i2c_bus.h"

namespace {

class Device : public IStreamDevice {
public:
    explicit Device(std::unique_ptr<II2cBus> bus) : m_bus(std::move(bus)) {}
    // Only the set-address control is accepted, and only with exactly 4 input bytes; the output
    // buffer and its size go unused. memcpy reads the address without needing the input to be
    // aligned. m_address changes only after the bus accepts the new address, so a refused address
    // leaves the previous target in place.
    BOOL IoControl(DWORD code, const void* in, DWORD inSize, void*, DWORD, DWORD*) override {
        if (code != IOCTL_I2C_SET_SLAVE_ADDRESS || inSize != 4) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        DWORD address = 0;
        std::memcpy(&address, in, 4);
        if (address > I2C_MAX_7BIT_ADDRESS) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (!m_bus->SelectAddress(static_cast<BYTE>(address))) return FALSE;
        m_address = static_cast<BYTE>(address);
        return TRUE;
    }
    // Only an absolute seek is taken: FILE_BEGIN with a non-negative distance that the bus says
    // fits. The new position is also the return value, so Seek(16, FILE_BEGIN) returns 16. A
    // refusal returns INVALID_SET_FILE_POINTER and leaves the old position unchanged.
    DWORD Seek(LONG distance, DWORD moveMethod) override {
        if (moveMethod != FILE_BEGIN || distance < 0 || !m_bus->PositionFits(static_cast<DWORD>(distance))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
        }
        return m_position = static_cast<DWORD>(distance);
    }
    // *done is zeroed first so a failed transfer reports no bytes moved. On success the bus has
    // handled all count bytes at m_address and m_position. The position is not advanced, so the
    // next transfer starts where Seek left it.
    BOOL Read(void* buffer, DWORD count, DWORD* done) override {
        *done = 0;
        if (!m_bus->Read(m_address, m_position, static_cast<BYTE*>(buffer), count)) return FALSE;
        *done = count;
        return TRUE;
    }
    // Same contract as Read, in the other direction.
    BOOL Write(const void* buffer, DWORD count, DWORD* done) override {
        *done = 0;
        if (!m_bus->Write(m_address, m_position, static_cast<const BYTE*>(buffer), count)) return FALSE;
        *done = count;
        return TRUE;
    }

private:
    std::unique_ptr<II2cBus> m_bus;
    // Stays 0 until an IoControl succeeds, so transfers made before that go to address 0.
    BYTE m_address = 0;
    DWORD m_position = 0;
};

class Driver : public IStreamDriver {
public:
    explicit Driver(std::shared_ptr<II2cAdapter> adapter) : m_adapter(std::move(adapter)) {}
    // Each Open asks the adapter for a bus of its own, using the caller's access and share flags.
    // A refused open yields nullptr, not a device.
    std::unique_ptr<IStreamDevice> Open(DWORD access, DWORD share) override {
        auto bus = m_adapter->Open(access, share);
        if (!bus) return nullptr;
        return std::make_unique<Device>(std::move(bus));
    }

private:
    std::shared_ptr<II2cAdapter> m_adapter;
};

}  // namespace

std::shared_ptr<IStreamDriver> MakeI2cFront(std::shared_ptr<II2cAdapter> adapter) {
    return std::make_shared<Driver>(std::move(adapter));
}
