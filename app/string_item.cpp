// The String row: at most ten bytes at position 2000, the field's text in the
// locale's multibyte form; read back one character per byte.
#include "bus_console_dlg.h"
#include "bus_items.h"
#include "bus_steps.h"
#include "item_codec.h"

void CBusConsoleDlg::OnWriteString() {
    CString text;
    CString copy;
    m_editString.GetWindowText(text);
    copy.Format(_T("%s"), static_cast<LPCTSTR>(text));
    BYTE bytes[STRING_ITEM_BYTES];
    const DWORD count = StringItemFromText(copy.GetString(), bytes);

    if (!BusOpenStep()) return;
    if (!BusAddressStep()) return;
    BusSeekStep(OFFSET_STRING);
    BusWriteStep(bytes, count);
    if (g_bResult) BusAddressReport();
    BusCloseStep();
}

void CBusConsoleDlg::OnReadString() {
    CString shown;
    BYTE bytes[STRING_ITEM_BYTES] = {};

    if (!BusReadItem(OFFSET_STRING, bytes, STRING_ITEM_BYTES)) return;

    // Each byte its own character, 0 to 255; only what the read counted,
    // up to the first zero.
    WCHAR wide[STRING_ITEM_BYTES + 1];
    WidenStringItem(bytes, g_dwBytes, wide);
    shown.Format(_T("%s"), wide);
    m_editString.SetWindowText(shown);
}
