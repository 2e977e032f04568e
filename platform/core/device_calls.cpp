// Device handles: CreateFileW resolves a device name to its stream driver,
// the handle table maps handles to open instances. Handles are checked on
// every call, so a stale or foreign one fails instead of reaching a driver.
#include <map>
#include <mutex>

#include "core/coredll.h"
#include "core/stream_driver.h"

namespace {

// One entry per open handle. deviceKey lets CreateFileW find other opens of the same device,
// ReadFile and WriteFile check access, and the last owner of device releasing it is the driver's
// close.
struct OpenDevice {
    std::u16string deviceKey;
    DWORD access = 0;
    DWORD share = 0;
    std::shared_ptr<IStreamDevice> device;
};

// A single mutex guards both maps and the counter; drivers is keyed by the upper-cased device
// name, handles by the value returned to callers.
struct DeviceTable {
    std::mutex mutex;
    std::map<std::u16string, std::shared_ptr<IStreamDriver>> drivers;
    std::map<UINT_PTR, OpenDevice> handles;
    UINT_PTR nextHandle = 0x100;
};

// Built on first call, so it exists for whichever caller reaches it first.
DeviceTable& Table() {
    static DeviceTable table;
    return table;
}

// Only ASCII a-z are upper-cased and every other character, the colon included, is kept, so
// "i2c2:" and "I2C2:" give one key.
std::u16string DeviceKey(std::u16string_view name) {
    std::u16string key(name);
    for (auto& c : key)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return key;
}

// Whether a new open conflicts with one already open, by the usual rule:
// each side must share what the other wants to do.
bool SharingConflicts(const OpenDevice& open, DWORD access, DWORD share) {
    auto wants = [](DWORD a, DWORD bit) { return (a & bit) != 0; };
    // Take an open with GENERIC_READ that shares only FILE_SHARE_READ. A new GENERIC_WRITE open
    // hits the second clause and conflicts, while a new GENERIC_READ open that shares reads passes
    // all four.
    return (wants(access, GENERIC_READ) && !(open.share & FILE_SHARE_READ)) ||
           (wants(access, GENERIC_WRITE) && !(open.share & FILE_SHARE_WRITE)) ||
           (wants(open.access, GENERIC_READ) && !(share & FILE_SHARE_READ)) ||
           (wants(open.access, GENERIC_WRITE) && !(share & FILE_SHARE_WRITE));
}

// The open instance behind a handle, with the access it was opened for.
std::shared_ptr<IStreamDevice> Lookup(HANDLE h, DWORD* access = nullptr) {
    // The lock is held only to copy the shared pointer, so the instance stays alive for the
    // caller's whole call even if another thread closes the handle meanwhile.
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.handles.find(reinterpret_cast<UINT_PTR>(h));
    if (it == t.handles.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (access) *access = it->second.access;
    return it->second.device;
}

}  // namespace

void RegisterStreamDriver(std::u16string_view deviceName, std::shared_ptr<IStreamDriver> driver) {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    t.drivers[DeviceKey(deviceName)] = std::move(driver);
}

void UnregisterStreamDriver(std::u16string_view deviceName) {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    t.drivers.erase(DeviceKey(deviceName));
}

// Security attributes, flags and template handle are accepted and ignored.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD, HANDLE) {
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != OPEN_ALWAYS) {
        SetLastError(ERROR_INVALID_PARAMETER);  // a device cannot be created or truncated
        return INVALID_HANDLE_VALUE;
    }
    const std::u16string key = DeviceKey(lpFileName);
    auto& t = Table();
    std::unique_lock lock(t.mutex);
    auto driverIt = t.drivers.find(key);
    if (driverIt == t.drivers.end()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    for (const auto& [h, open] : t.handles) {
        if (open.deviceKey == key && SharingConflicts(open, dwDesiredAccess, dwShareMode)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
    }
    // The driver opens under the table lock, so two opens of one device in
    // this process cannot both pass the sharing check.
    std::shared_ptr<IStreamDevice> device = driverIt->second->Open(dwDesiredAccess, dwShareMode, dwCreationDisposition);
    // If the last error still reads ERROR_SUCCESS after a failed open, ERROR_GEN_FAILURE is set,
    // so the caller never sees success beside INVALID_HANDLE_VALUE.
    if (!device) {
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_GEN_FAILURE);
        return INVALID_HANDLE_VALUE;
    }
    // Handles come from a counter stepped by 4 from its start, so they stay multiples of 4 and
    // none equals INVALID_HANDLE_VALUE. A closed handle's value is not reissued while the counter
    // has not wrapped.
    const UINT_PTR handle = t.nextHandle;
    t.nextHandle += 4;
    t.handles.emplace(handle, OpenDevice{key, dwDesiredAccess, dwShareMode, std::move(device)});
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(handle);
}

BOOL CloseHandle(HANDLE hObject) {
    std::shared_ptr<IStreamDevice> device;
    {
        auto& t = Table();
        std::lock_guard lock(t.mutex);
        auto it = t.handles.find(reinterpret_cast<UINT_PTR>(hObject));
        if (it == t.handles.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Erasing under the lock makes the handle invalid to every later call before the close
        // runs.
        device = std::move(it->second.device);
        t.handles.erase(it);
    }
    // Calls already in flight hold their own copy from Lookup, so the close happens when the last
    // of them drops it.
    device.reset();  // the driver's close, outside the lock
    return TRUE;
}

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped) {
    // Any valid handle may send control codes; unlike reads and writes, the access it was opened
    // for is not checked here.
    auto device = Lookup(hDevice);
    if (!device) return FALSE;
    if (lpOverlapped) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // A null buffer is allowed only with size zero: (nullptr, 0) passes, (nullptr, 4) fails.
    if ((!lpInBuffer && nInBufferSize) || (!lpOutBuffer && nOutBufferSize)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD returned = 0;
    BOOL ok = device->IoControl(dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer, nOutBufferSize, &returned);
    // The count is written whether or not the driver succeeded.
    if (lpBytesReturned) *lpBytesReturned = returned;
    return ok ? TRUE : FALSE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    auto device = Lookup(hFile);
    if (!device) return INVALID_SET_FILE_POINTER;
    if (dwMoveMethod > FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // Devices have 32-bit positions: a high part is accepted only as the
    // sign extension of the low part.
    if (lpDistanceToMoveHigh && *lpDistanceToMoveHigh != (lDistanceToMove < 0 ? -1 : 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    DWORD position = device->Seek(lDistanceToMove, dwMoveMethod);
    if (lpDistanceToMoveHigh && position != INVALID_SET_FILE_POINTER) *lpDistanceToMoveHigh = 0;
    return position;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
    // Zeroed before any check, so the count reads 0 on every failure path, a bad handle included.
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    DWORD access = 0;
    auto device = Lookup(hFile, &access);
    if (!device) return FALSE;
    if (lpOverlapped) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // The access is the one given to CreateFileW; a handle opened without GENERIC_READ cannot read
    // even if the driver could.
    if (!(access & GENERIC_READ)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!lpBuffer && nNumberOfBytesToRead) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD done = 0;
    BOOL ok = device->Read(lpBuffer, nNumberOfBytesToRead, &done);
    // A driver reporting more than was asked is clamped: 12 done for 8 asked reports 8.
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done > nNumberOfBytesToRead ? nNumberOfBytesToRead : done;
    return ok ? TRUE : FALSE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    DWORD access = 0;
    auto device = Lookup(hFile, &access);
    if (!device) return FALSE;
    if (lpOverlapped) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (!(access & GENERIC_WRITE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!lpBuffer && nNumberOfBytesToWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD done = 0;
    BOOL ok = device->Write(lpBuffer, nNumberOfBytesToWrite, &done);
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done > nNumberOfBytesToWrite ? nNumberOfBytesToWrite : done;
    return ok ? TRUE : FALSE;
}
