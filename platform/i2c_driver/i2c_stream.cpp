/*
 * Wraps one open bus from a back end in a stream device. The address control records a 7-bit slave
 * address, the seek records a device position, and each read or write passes both to the I2cBus
 * unchanged. A refused call clears its record, and Ready keeps every transfer off the bus until
 * both are set. A transfer never moves the position, so each read or write starts where the last
 * seek left it.
 */
#include "i2c_driver/i2c_stream.h"

#include <cstdint>
#include <cstring>

#include "core/coredll.h"

namespace {

class I2cStreamDevice final : public IStreamDevice {
public:
    explicit I2cStreamDevice(std::unique_ptr<I2cBus> bus) : m_bus(std::move(bus)) {}

    // Only IOCTL_I2C_SET_SLAVE_ADDRESS is taken. The output buffer is never written, so
    // bytesReturned stays 0 even on success.
    BOOL IoControl(DWORD code, const void* in, DWORD inSize, void*, DWORD, DWORD* bytesReturned) override {
        if (bytesReturned) *bytesReturned = 0;
        if (code != IOCTL_I2C_SET_SLAVE_ADDRESS) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        // A refused address control drops the address chosen before, so that
        // a caller that ignores the refusal cannot reach the old device.
        m_hasAddress = false;
        DWORD address = 0;
        // The input must be exactly one DWORD. A single BYTE or a larger buffer is refused, and no
        // address is left chosen.
        if (!in || inSize != sizeof address) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::memcpy(&address, in, sizeof address);
        if (address > I2C_MAX_7BIT_ADDRESS) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The bus can refuse as well, as the i2c-dev bus does when its probe fails. Its last error
        // then stands and no address is set.
        if (!m_bus->SelectAddress(static_cast<BYTE>(address))) return FALSE;
        m_address = static_cast<BYTE>(address);
        m_hasAddress = true;
        return TRUE;
    }

    // A refused seek leaves no position at all: the program does not look
    // at the seek's result, and its next write must not land at the old one.
    DWORD Seek(LONG distance, DWORD moveMethod) override {
        const bool hadPosition = m_positionValid;
        m_positionValid = false;
        std::int64_t base = 0;
        switch (moveMethod) {
        case FILE_BEGIN:
            break;
        case FILE_CURRENT:
            if (!hadPosition) {
                SetLastError(ERROR_SEEK);
                return INVALID_SET_FILE_POINTER;
            }
            base = m_position;
            break;
        default:  // a bus device has no end to count from
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
        }
        // At position 0x10, Seek(-0x20, FILE_CURRENT) gives a target of -0x10. That is a
        // negative-seek error and leaves no valid position, so further FILE_CURRENT seeks also
        // fail until a FILE_BEGIN seek succeeds.
        const std::int64_t target = base + distance;
        if (target < 0) {
            SetLastError(ERROR_NEGATIVE_SEEK);
            return INVALID_SET_FILE_POINTER;
        }
        // 0xFFFFFFFF is the failure value itself, so no position may equal it. The bus then
        // decides which positions its devices can take.
        if (target >= INVALID_SET_FILE_POINTER || !m_bus->PositionFits(static_cast<DWORD>(target))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
        }
        m_position = static_cast<DWORD>(target);
        m_positionValid = true;
        return m_position;
    }

    BOOL Read(void* buffer, DWORD count, DWORD* bytesRead) override {
        *bytesRead = 0;
        if (!Ready()) return FALSE;
        if (!m_bus->Read(m_address, m_position, static_cast<BYTE*>(buffer), count)) return FALSE;
        *bytesRead = count;
        return TRUE;
    }

    BOOL Write(const void* buffer, DWORD count, DWORD* bytesWritten) override {
        *bytesWritten = 0;
        if (!Ready()) return FALSE;
        if (!m_bus->Write(m_address, m_position, static_cast<const BYTE*>(buffer), count)) return FALSE;
        *bytesWritten = count;
        return TRUE;
    }

private:
    bool Ready() const {
        if (!m_hasAddress) {
            SetLastError(ERROR_NOT_READY);  // no slave address chosen yet
            return false;
        }
        if (!m_positionValid) {
            SetLastError(ERROR_SEEK);  // the last seek was refused
            return false;
        }
        return true;
    }

    std::unique_ptr<I2cBus> m_bus;
    BYTE m_address = 0;
    bool m_hasAddress = false;
    DWORD m_position = 0;
    // Starts valid at 0, so a read or write after only the address control goes to position 0.
    bool m_positionValid = true;
};

}  // namespace

I2cStreamDriver::I2cStreamDriver(std::shared_ptr<I2cBusBackEnd> backEnd) : m_backEnd(std::move(backEnd)) {}

// creationDisposition is not used. When the back end returns no bus, no device is made and the
// caller gets nullptr.
std::unique_ptr<IStreamDevice> I2cStreamDriver::Open(DWORD desiredAccess, DWORD shareMode, DWORD) {
    std::unique_ptr<I2cBus> bus = m_backEnd->Open(desiredAccess, shareMode);
    if (!bus) return nullptr;
    return std::make_unique<I2cStreamDevice>(std::move(bus));
}
