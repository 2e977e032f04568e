/*
 * Runs each bus step through the file and control calls on the one shared handle, keeping results
 * in the globals. A command calls Open, Address, Seek, a transfer, then Close in that order; Open
 * and Address end it on failure, while transfer outcomes are left in g_bResult for the caller to
 * check.
 */
#include "bus_steps.h"

#include "classlib/afxwin.h"
#include "runtime/crt.h"

HANDLE g_hBus = NULL;
BOOL g_bResult = FALSE;
// The rows send whatever is here; a scan overwrites it and leaves it where it stopped.
DWORD g_dwAddress = 80;
DWORD g_dwBytes = 6;
WCHAR g_szMessage[64] = {};
BYTE g_abTestData[2] = {0x36, 0x0B};
BYTE g_abTestReply[6] = {};

BOOL BusOpenStep() {
    g_hBus = CreateFileW(BUS_DEVICE_NAME, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (g_hBus == INVALID_HANDLE_VALUE) {
        AfxMessageBox(_T("unable open i2c2 port"), MB_OK, 0);
        return FALSE;
    }
    return TRUE;
}

BOOL BusAddressStep() {
    g_bResult = DeviceIoControl(g_hBus, IOCTL_BUS_SET_ADDRESS, &g_dwAddress, sizeof g_dwAddress, NULL, 0, NULL, NULL);
    if (!g_bResult) {
        // Shown while the device is still open, as the user would see it.
        AfxMessageBox(_T("DeviceIoControl failed"), MB_OK, 0);
        BusCloseStep();
        return FALSE;
    }
    return TRUE;
}

void BusSeekStep(LONG position) {
    // A refused seek is not detected here; the driver then fails the transfer.
    SetFilePointer(g_hBus, position, NULL, FILE_BEGIN);
}

void BusWriteStep(const void* buffer, DWORD count) {
    g_bResult = WriteFile(g_hBus, buffer, count, &g_dwBytes, NULL);
}

void BusReadStep(void* buffer, DWORD count) {
    g_bResult = ReadFile(g_hBus, buffer, count, &g_dwBytes, NULL);
}

void BusCloseStep() {
    CloseHandle(g_hBus);
}

void BusAddressReport() {
    // The size is passed in characters, not bytes.
    swprintf(g_szMessage, sizeof g_szMessage / sizeof g_szMessage[0], _T("address %d"), static_cast<int>(g_dwAddress));
    AfxMessageBox(g_szMessage, MB_OK, 0);
}

BOOL BusReadItem(LONG position, void* buffer, DWORD count) {
    if (!BusOpenStep()) return FALSE;
    if (!BusAddressStep()) return FALSE;
    BusSeekStep(position);
    BusReadStep(buffer, count);
    if (g_bResult) AfxMessageBox(_T("Read Success"), MB_OK, 0);
    BusCloseStep();
    // TRUE even when the read failed; the caller then shows its zeroed buffer.
    return TRUE;
}
