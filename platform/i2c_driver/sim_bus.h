// The simulated I2C bus: one serial EEPROM of the 24C64 class (8 KiB in
// 32-byte pages) at slave address 0x50, whose memory is a plain image file,
// byte N at offset N, so it survives a restart and can be read with xxd.
#pragma once

#include <memory>
#include <string>

#include "i2c_driver/i2c_bus.h"

inline constexpr BYTE SIM_EEPROM_ADDRESS = 0x50;
inline constexpr DWORD SIM_EEPROM_SIZE = 8192;
inline constexpr DWORD SIM_EEPROM_PAGE = 32;
// The chip takes a 16-bit memory offset and ignores its top three bits.
inline constexpr DWORD SIM_EEPROM_MAX_POSITION = 0xFFFF;

// The steps of making a new image, in order: the new file is open, holds
// an erased chip, is synced, and stands under the image's name.
enum class SimImageStep { Opened, Filled, Synced, InPlace };

// The disk calls of the simulated bus that a test must be able to fail or
// stop; the real ones by default. A folder is passed as a descriptor of it.
class SimImageDisk {
public:
    virtual ~SimImageDisk() = default;
    // fdatasync: 0, or -errno. It ends every write, as a chip's write cycle
    // does, and stands for its cost.
    virtual int DataSync(int fd);
    // A new unnamed file in the folder, open for writing (O_TMPFILE): its
    // descriptor, or -errno.
    virtual int OpenUnnamed(int folder);
    // fsync of the folder once a new image stands in it: 0, or -errno.
    virtual int SyncFolder(int folder);
    // Told as each step of making a new image is done.
    virtual void Reached(SimImageStep) {}
};

class SimI2cAdapter : public I2cBusBackEnd {
public:
    // The image is opened (and made, as an erased chip of mode 0600, when
    // missing) at every Open, and locked for the life of the bus it returns.
    // It must be a regular file of the user's own; a symbolic link named as
    // the image is followed only when it is the user's own too, and one in
    // a folder on the way as the kernel's protected-symlink rule allows.
    explicit SimI2cAdapter(std::string imagePath,
                           std::shared_ptr<SimImageDisk> disk = std::make_shared<SimImageDisk>());
    std::unique_ptr<I2cBus> Open(DWORD desiredAccess, DWORD shareMode) override;
    const std::string& ImagePath() const { return m_imagePath; }

private:
    std::string m_imagePath;
    std::shared_ptr<SimImageDisk> m_disk;
};

// The simulated bus when its image has no place (its folder cannot be
// made): every open fails, and says why on standard error.
class SimI2cNoImage : public I2cBusBackEnd {
public:
    explicit SimI2cNoImage(std::string reason) : m_reason(std::move(reason)) {}
    std::unique_ptr<I2cBus> Open(DWORD desiredAccess, DWORD shareMode) override;

private:
    std::string m_reason;
};
