// The traffic with the I2C bus: the bus state that every command shares and
// the steps that every command is built from. Each command opens "I2C2:",
// selects the slave address, seeks and moves its block, and closes the
// device again before it returns; no handle lives from one command to the
// next.
#pragma once

#include "core/coredll.h"

inline constexpr const WCHAR* BUS_DEVICE_NAME = _T("I2C2:");
// FILE_DEVICE_UNKNOWN, function 0x200, METHOD_BUFFERED, FILE_ANY_ACCESS.
inline constexpr DWORD IOCTL_BUS_SET_ADDRESS = 0x220800;
static_assert(IOCTL_BUS_SET_ADDRESS == CTL_CODE(FILE_DEVICE_UNKNOWN, 0x200, METHOD_BUFFERED, FILE_ANY_ACCESS));
// The scan walks the 7-bit slave addresses 0 to 127.
inline constexpr DWORD TEST_ADDRESS_LIMIT = 128;

extern HANDLE g_hBus;          // the open device, from the Open step to the Close step
extern BOOL g_bResult;         // result of the last address control, write or read
extern DWORD g_dwAddress;      // the current slave address; the scan's counter
extern DWORD g_dwBytes;        // bytes moved by the last write or read
extern WCHAR g_szMessage[64];  // the text of the Address report
extern BYTE g_abTestData[2];   // what the scan writes at every address
extern BYTE g_abTestReply[6];  // what the scan reads back; never looked at

// Opens the device into g_hBus. FALSE (after its message box) when it could
// not be opened: the command ends there, with nothing to close.
BOOL BusOpenStep();
// Sends g_dwAddress. FALSE (after its message box and the Close step) when
// the driver refuses it: the command ends there.
BOOL BusAddressStep();
void BusSeekStep(LONG position);
void BusWriteStep(const void* buffer, DWORD count);  // result in g_bResult, count in g_dwBytes
void BusReadStep(void* buffer, DWORD count);         // result in g_bResult, count in g_dwBytes
void BusCloseStep();
// Shows "address N" for g_dwAddress.
void BusAddressReport();

// What every row's Read does up to its Close step: Open, Address, Seek to
// the position, Read count bytes, "Read Success" while the device is still
// open if the read succeeded, Close. FALSE when the command ended at its Open
// or Address step, so the row leaves its field as it was.
BOOL BusReadItem(LONG position, void* buffer, DWORD count);
