// The Double row: an IEEE-754 double at position 1000, eight bytes with the
// least significant first.
#include "bus_console_dlg.h"
#include "bus_items.h"
#include "bus_steps.h"
#include "item_codec.h"

void CBusConsoleDlg::OnWriteDouble() {
    CString text;
    m_editDouble.GetWindowText(text);
    const double value = DoubleItemFromText(text.GetBuffer());
    text.ReleaseBuffer();
    BYTE bytes[8];
    DoubleItemBytes(value, bytes);

    if (!BusOpenStep()) return;
    if (!BusAddressStep()) return;
    BusSeekStep(OFFSET_DOUBLE);
    // A chip still busy with its last write cycle refuses the next; the same
    // bytes go again at once, with no new seek.
    for (int attempt = 0; attempt < DOUBLE_WRITE_ATTEMPTS; ++attempt) {
        BusWriteStep(bytes, sizeof bytes);
        if (g_bResult) break;
    }
    if (g_bResult) BusAddressReport();
    BusCloseStep();
}

void CBusConsoleDlg::OnReadDouble() {
    CString text;
    // Zero until the device fills it: a failed or short read shows no stale bytes.
    BYTE bytes[8] = {};

    if (!BusReadItem(OFFSET_DOUBLE, bytes, sizeof bytes)) return;

    text.Format(_T("%g"), DoubleItemValue(bytes));
    m_editDouble.SetWindowText(text);
}
