// The Integer row: one 32-bit number at position 0, written from the field's
// base-10 text and shown back unsigned.
#include "bus_console_dlg.h"
#include "bus_items.h"
#include "bus_steps.h"
#include "item_codec.h"

void CBusConsoleDlg::OnWriteInteger() {
    CString text;
    m_editInteger.GetWindowText(text);
    // Beyond -2147483648 to 4294967295 the nearest of those bounds.
    const DWORD value = IntegerItemFromText(text.GetBuffer());
    text.ReleaseBuffer();
    BYTE bytes[4];
    IntegerItemBytes(value, bytes);

    if (!BusOpenStep()) return;
    if (!BusAddressStep()) return;
    BusSeekStep(OFFSET_INTEGER);
    BusWriteStep(bytes, sizeof bytes);
    BusCloseStep();
    // This row reports once the device is free again.
    if (g_bResult) BusAddressReport();
}

void CBusConsoleDlg::OnReadInteger() {
    CString text;
    // Zero until the device fills it: a failed or short read shows no stale bytes.
    BYTE bytes[4] = {};

    if (!BusReadItem(OFFSET_INTEGER, bytes, sizeof bytes)) return;

    text.Format(_T("%u"), IntegerItemValue(bytes));
    m_editInteger.SetWindowText(text);
}
