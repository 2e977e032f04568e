// "Test": writes the test bytes at position 0 of every slave address and
// reads six bytes back, on one open of the device.
#include "bus_console_dlg.h"
#include "bus_steps.h"

void CBusConsoleDlg::OnTest() {
    if (!BusOpenStep()) return;
    for (g_dwAddress = 0; g_dwAddress < TEST_ADDRESS_LIMIT; ++g_dwAddress) {
        // A refused address ends the scan there, the device already closed.
        if (!BusAddressStep()) return;
        BusSeekStep(0);
        BusWriteStep(g_abTestData, sizeof g_abTestData);
        if (g_bResult) BusAddressReport();
        BusSeekStep(0);
        // The read runs whatever the write did; only its result counts.
        BusReadStep(g_abTestReply, sizeof g_abTestReply);
        if (g_bResult) AfxMessageBox(_T("Test Success"), MB_OK, 0);
    }
    BusCloseStep();
}
