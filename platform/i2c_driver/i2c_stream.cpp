#include "i2c_driver/i2c_stream.h"

#include <cstdint>
#include <cstring>

#include "core/coredll.h"

namespace {

class I2cStreamDevice final : public IStreamDevice {
public:
    explicit I2cStreamDevice(std::unique_ptr<II2cBus> bus) : bus_(std::move(bus)) {}

    BOOL IoControl(DWORD code, const void* in, DWORD inSize, void*, DWORD, DWORD* bytesReturned) override {
        if (bytesReturned) *bytesReturned = 0;
        if (code != IOCTL_I2C_SET_SLAVE_ADDRESS) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        // A refused address control drops the address chosen before, so that
        // a caller that ignores the refusal cannot reach the old device.
        hasAddress_ = false;
        DWORD address = 0;
        if (!in || inSize != sizeof address) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::memcpy(&address, in, sizeof address);
        if (address > I2C_MAX_7BIT_ADDRESS) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (!bus_->SelectAddress(static_cast<BYTE>(address))) return FALSE;
        address_ = static_cast<BYTE>(address);
        hasAddress_ = true;
        return TRUE;
    }

    // A refused seek leaves no position at all: the program does not look
    // at the seek's result, and its next write must not land at the old one.
    DWORD Seek(LONG distance, DWORD moveMethod) override {
        const bool hadPosition = positionValid_;
        positionValid_ = false;
        std::int64_t base = 0;
        switch (moveMethod) {
        case FILE_BEGIN:
            break;
        case FILE_CURRENT:
            if (!hadPosition) {
                SetLastError(ERROR_SEEK);
                return INVALID_SET_FILE_POINTER;
            }
            base = position_;
            break;
        default:  // a bus device has no end to count from
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
        }
        const std::int64_t target = base + distance;
        if (target < 0) {
            SetLastError(ERROR_NEGATIVE_SEEK);
            return INVALID_SET_FILE_POINTER;
        }
        if (target >= INVALID_SET_FILE_POINTER || !bus_->PositionFits(static_cast<DWORD>(target))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
        }
        position_ = static_cast<DWORD>(target);
        positionValid_ = true;
        return position_;
    }

    BOOL Read(void* buffer, DWORD count, DWORD* bytesRead) override {
        *bytesRead = 0;
        if (!Ready()) return FALSE;
        if (!bus_->Read(address_, position_, static_cast<BYTE*>(buffer), count)) return FALSE;
        *bytesRead = count;
        return TRUE;
    }

    BOOL Write(const void* buffer, DWORD count, DWORD* bytesWritten) override {
        *bytesWritten = 0;
        if (!Ready()) return FALSE;
        if (!bus_->Write(address_, position_, static_cast<const BYTE*>(buffer), count)) return FALSE;
        *bytesWritten = count;
        return TRUE;
    }

private:
    bool Ready() const {
        if (!hasAddress_) {
            SetLastError(ERROR_NOT_READY);  // no slave address chosen yet
            return false;
        }
        if (!positionValid_) {
            SetLastError(ERROR_SEEK);  // the last seek was refused
            return false;
        }
        return true;
    }

    std::unique_ptr<II2cBus> bus_;
    BYTE address_ = 0;
    bool hasAddress_ = false;
    DWORD position_ = 0;
    bool positionValid_ = true;
};

}  // namespace

I2cStreamDriver::I2cStreamDriver(std::shared_ptr<II2cAdapter> adapter) : adapter_(std::move(adapter)) {}

std::unique_ptr<IStreamDevice> I2cStreamDriver::Open(DWORD desiredAccess, DWORD shareMode, DWORD) {
    std::unique_ptr<II2cBus> bus = adapter_->Open(desiredAccess, shareMode);
    if (!bus) return nullptr;
    return std::make_unique<I2cStreamDevice>(std::move(bus));
}
