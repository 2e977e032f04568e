// Client library for the I2C controllers. It drives no controller itself:
// every call goes to a table of six routines that the kernel hands out
// through one kernel I/O control, fetched on first use and kept once a
// fetch has succeeded.
//
// What stays with the caller:
// - Pass only a handle that I2cOpen returned and that has not been closed.
//   NULL is met as a handle whose magic does not match (nothing happens,
//   or -1); a closed handle is not detected: its memory is gone.
// - The library takes no lock. Calls from several threads must be
//   serialised by the caller: above all those that may fetch the table,
//   and all calls on one handle, I2cClose included.
#pragma once

#include <cstddef>

#include "core/wintypes.h"

extern "C" {

// The handle record. Kernel routines 2, 4 and 5 receive its address, so the
// order and width of the six words are part of the interface with the kernel.
struct I2cBusHandle {
    DWORD hKernelContext;  // the kernel's own; routines 0 and 1 receive it
    DWORD dwSetting1;
    DWORD dwSetting2;
    DWORD dwSetting3;
    DWORD dwSetting4;
    DWORD dwMagic;  // I2C_HANDLE_MAGIC while the record is valid
};

inline constexpr DWORD I2C_HANDLE_MAGIC = 0x69326348;  // "i2cH"

// The shapes of the kernel's routines. Results of 0, 1 and 2 are not used.
typedef DWORD (*PFN_I2C_KERNEL_CONTEXT)(DWORD hKernelContext);               // routines 0, 1
typedef DWORD (*PFN_I2C_KERNEL_OPEN)(DWORD dwDeviceId, I2cBusHandle* hI2c);  // routine 2
typedef void (*PFN_I2C_KERNEL_UNUSED)(void);                                 // routine 3
typedef LONG (*PFN_I2C_KERNEL_CALL)(I2cBusHandle* hI2c, DWORD dwValue1, DWORD dwValue2,
                                    DWORD dwValue3);  // routines 4, 5

// The kernel's routine table; the kernel fills it in place.
struct I2cKernelFnTable {
    PFN_I2C_KERNEL_CONTEXT pfnRoutine0;
    PFN_I2C_KERNEL_CONTEXT pfnRoutine1;
    PFN_I2C_KERNEL_OPEN pfnRoutine2;
    PFN_I2C_KERNEL_UNUSED pfnRoutine3;
    PFN_I2C_KERNEL_CALL pfnRoutine4;
    PFN_I2C_KERNEL_CALL pfnRoutine5;
};

// Fills the table passed as its INPUT buffer; no output buffer.
inline constexpr DWORD IOCTL_I2C_KERNEL_FNS = CTL_CODE(FILE_DEVICE_HAL, 0x405, METHOD_BUFFERED, FILE_ANY_ACCESS);

// One table per process, zeros until a fetch succeeds; the flag is set by
// the first successful fetch and never cleared.
extern I2cKernelFnTable g_i2cKernelFns;
extern BOOL g_bI2cKernelFnsLoaded;

// TRUE when the table is loaded, by this call or an earlier one. Sends the
// control only while the table is not loaded.
BOOL I2cLoadKernelFns(void);

// 12, 13 or 14 for the controllers at 0x48070000, 0x48072000, 0x48060000;
// -1 for any other value.
LONG I2cDeviceIdFromBase(DWORD dwBase);

// A new zero-filled handle for device 12, 13 or 14 (routine 2 is told of
// it), or NULL: table not loadable, other device number, no memory.
I2cBusHandle* I2cOpen(DWORD dwDeviceId);
void I2cClose(I2cBusHandle* hI2c);

// Each stores its value unchanged into its own setting.
void I2cSetSetting1(I2cBusHandle* hI2c, DWORD dwValue);
void I2cSetSetting2(I2cBusHandle* hI2c, DWORD dwValue);
void I2cSetSetting3(I2cBusHandle* hI2c, DWORD dwValue);
void I2cSetSetting4(I2cBusHandle* hI2c, DWORD dwValue);

// Routines 0 and 1 receive hKernelContext; their results are dropped.
void I2cCallKernelFn0(I2cBusHandle* hI2c);
void I2cCallKernelFn1(I2cBusHandle* hI2c);
// Routines 4 and 5 receive the handle and the three values; their result is
// returned unchanged, and -1 when the handle or the table is not usable.
LONG I2cCallKernelFn4(I2cBusHandle* hI2c, DWORD dwValue1, DWORD dwValue2, DWORD dwValue3);
LONG I2cCallKernelFn5(I2cBusHandle* hI2c, DWORD dwValue1, DWORD dwValue2, DWORD dwValue3);

}  // extern "C"

static_assert(IOCTL_I2C_KERNEL_FNS == 0x01011014);
static_assert(sizeof(I2cBusHandle) == 24);
static_assert(offsetof(I2cBusHandle, hKernelContext) == 0);
static_assert(offsetof(I2cBusHandle, dwSetting1) == 4);
static_assert(offsetof(I2cBusHandle, dwSetting2) == 8);
static_assert(offsetof(I2cBusHandle, dwSetting3) == 12);
static_assert(offsetof(I2cBusHandle, dwSetting4) == 16);
static_assert(offsetof(I2cBusHandle, dwMagic) == 20);
static_assert(sizeof(I2cKernelFnTable) == 6 * sizeof(void*));
