/*
 * Forwards every bus operation to the kernel's routine table, fetching that table through one
 * kernel I/O control the first time a call needs it. I2cOpen allocates, zeroes and stamps a handle
 * record, then passes its address to routine 2. The setters only write fields of that record. The
 * call wrappers check the magic and the table before forwarding, and return -1 where a result is
 * expected.
 */
#include "i2c_client/i2c_client.h"

#include "core/coredll.h"

I2cKernelFnTable g_i2cKernelFns = {};
BOOL g_bI2cKernelFnsLoaded = FALSE;

namespace {

// NULL reads as a record whose magic does not match.
bool HandleIsValid(const I2cBusHandle* hI2c) { return hI2c != nullptr && hI2c->dwMagic == I2C_HANDLE_MAGIC; }

// The flag is checked first, so the control is sent only while the table is still unloaded; a
// failed fetch is tried again on the next call that needs the table.
bool KernelFnsReady() { return g_bI2cKernelFnsLoaded || I2cLoadKernelFns(); }

}  // namespace

extern "C" {

BOOL I2cLoadKernelFns(void) {
    if (!g_bI2cKernelFnsLoaded) {
        // The kernel fills the table given as the input buffer.
        if (KernelIoControl(IOCTL_I2C_KERNEL_FNS, &g_i2cKernelFns, sizeof(g_i2cKernelFns), nullptr, 0, nullptr))
            g_bI2cKernelFnsLoaded = TRUE;
    }
    return g_bI2cKernelFnsLoaded;
}

LONG I2cDeviceIdFromBase(DWORD dwBase) {
    switch (dwBase) {
    case 0x48070000: return 12;
    case 0x48072000: return 13;
    case 0x48060000: return 14;
    default: return -1;
    }
}

I2cBusHandle* I2cOpen(DWORD dwDeviceId) {
    if (!KernelFnsReady()) return nullptr;
    if (dwDeviceId < 12 || dwDeviceId > 14) return nullptr;
    auto* hI2c = static_cast<I2cBusHandle*>(GlobalAlloc(GMEM_FIXED, sizeof(I2cBusHandle)));
    if (!hI2c) return nullptr;
    // Zeroing leaves hKernelContext and the four settings at 0 until routine 2, which receives the
    // record's address, or the setters change them.
    ZeroMemory(hI2c, sizeof(I2cBusHandle));
    hI2c->dwMagic = I2C_HANDLE_MAGIC;
    // The kernel's own failure here is not ours to judge: the handle stands.
    g_i2cKernelFns.pfnRoutine2(dwDeviceId, hI2c);
    return hI2c;
}

void I2cClose(I2cBusHandle* hI2c) {
    if (!HandleIsValid(hI2c)) return;
    GlobalFree(hI2c);
}

void I2cSetSetting1(I2cBusHandle* hI2c, DWORD dwValue) {
    if (HandleIsValid(hI2c)) hI2c->dwSetting1 = dwValue;
}
void I2cSetSetting2(I2cBusHandle* hI2c, DWORD dwValue) {
    if (HandleIsValid(hI2c)) hI2c->dwSetting2 = dwValue;
}
void I2cSetSetting3(I2cBusHandle* hI2c, DWORD dwValue) {
    if (HandleIsValid(hI2c)) hI2c->dwSetting3 = dwValue;
}
void I2cSetSetting4(I2cBusHandle* hI2c, DWORD dwValue) {
    if (HandleIsValid(hI2c)) hI2c->dwSetting4 = dwValue;
}

void I2cCallKernelFn0(I2cBusHandle* hI2c) {
    // Routines 0 and 1 receive only the context word stored in the record, not the record's
    // address.
    if (!HandleIsValid(hI2c) || !KernelFnsReady()) return;
    g_i2cKernelFns.pfnRoutine0(hI2c->hKernelContext);
}

void I2cCallKernelFn1(I2cBusHandle* hI2c) {
    if (!HandleIsValid(hI2c) || !KernelFnsReady()) return;
    g_i2cKernelFns.pfnRoutine1(hI2c->hKernelContext);
}

LONG I2cCallKernelFn4(I2cBusHandle* hI2c, DWORD dwValue1, DWORD dwValue2, DWORD dwValue3) {
    if (!HandleIsValid(hI2c) || !KernelFnsReady()) return -1;
    return g_i2cKernelFns.pfnRoutine4(hI2c, dwValue1, dwValue2, dwValue3);
}

LONG I2cCallKernelFn5(I2cBusHandle* hI2c, DWORD dwValue1, DWORD dwValue2, DWORD dwValue3) {
    if (!HandleIsValid(hI2c) || !KernelFnsReady()) return -1;
    return g_i2cKernelFns.pfnRoutine5(hI2c, dwValue1, dwValue2, dwValue3);
}

}  // extern "C"
