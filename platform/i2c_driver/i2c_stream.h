// The stream front of "I2C2:": each open instance keeps the slave address
// chosen by the address control and the device position set by the seek,
// and hands every write and read to the bus with both.
#pragma once

#include <memory>

#include "core/stream_driver.h"
#include "i2c_driver/i2c_bus.h"

class I2cStreamDriver : public IStreamDriver {
public:
    explicit I2cStreamDriver(std::shared_ptr<I2cBusBackEnd> backEnd);
    std::unique_ptr<IStreamDevice> Open(DWORD desiredAccess, DWORD shareMode, DWORD creationDisposition) override;

private:
    std::shared_ptr<I2cBusBackEnd> m_backEnd;
};
