// How a device driver plugs into the core system library. CreateFileW finds
// the driver by its device name ("I2C2:", compared without regard to case)
// and asks it for an open instance; the handle then forwards to the instance
// until CloseHandle destroys it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/wintypes.h"

class IStreamDevice {
public:
    virtual ~IStreamDevice() = default;  // the close
    // Each call returns FALSE and sets the last error (SetLastError) on failure.
    virtual BOOL IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                           DWORD* bytesReturned) = 0;
    // The new position, or INVALID_SET_FILE_POINTER with the last error set.
    virtual DWORD Seek(LONG distance, DWORD moveMethod) = 0;
    virtual BOOL Read(void* buffer, DWORD count, DWORD* bytesRead) = 0;
    virtual BOOL Write(const void* buffer, DWORD count, DWORD* bytesWritten) = 0;
};

class IStreamDriver {
public:
    virtual ~IStreamDriver() = default;
    // An open instance, or nullptr with the last error set. Sharing between
    // handles of this process is checked by the core before this is called;
    // a driver whose device can be shared across processes guards that itself.
    // The creation disposition is OPEN_EXISTING or OPEN_ALWAYS (the core
    // refuses the others); a device exists or not, so most drivers ignore it.
    virtual std::unique_ptr<IStreamDevice> Open(DWORD desiredAccess, DWORD shareMode,
                                                DWORD creationDisposition) = 0;
};

// Puts a driver behind a device name, replacing any driver there before.
// Handles already open on the old driver keep working until closed.
void RegisterStreamDriver(std::u16string_view deviceName, std::shared_ptr<IStreamDriver> driver);
void UnregisterStreamDriver(std::u16string_view deviceName);
