// The String row: at most ten bytes at position 2000, the field's text in the
// locale's multibyte form; read back one character per byte.
#include <algorithm>

#include "bus_console_dlg.h"
#include "bus_items.h"
#include "bus_steps.h"
#include "runtime/crt.h"

void CBusConsoleDlg::OnWriteString() {
    CString text;
    CString copy;
    m_editString.GetWindowText(text);
    copy.Format(_T("%s"), static_cast<LPCTSTR>(text));
    // Zero where the conversion stores nothing (after a character with no
    // multibyte form, or one that no longer fits): those bytes go out as 0.
    BYTE bytes[STRING_ITEM_BYTES] = {};
    wcstombs(reinterpret_cast<char*>(bytes), copy.GetString(), STRING_ITEM_BYTES);

    if (!BusOpenStep()) return;
    if (!BusAddressStep()) return;
    BusSeekStep(OFFSET_STRING);
    // The count follows the characters, not the bytes the conversion stored.
    const DWORD count = std::min(static_cast<DWORD>(copy.GetLength()) + 1, STRING_ITEM_BYTES);
    BusWriteStep(bytes, count);
    if (g_bResult) BusAddressReport();
    BusCloseStep();
}

void CBusConsoleDlg::OnReadString() {
    CString shown;
    BYTE bytes[STRING_ITEM_BYTES] = {};

    if (!BusOpenStep()) return;
    if (!BusAddressStep()) return;
    BusSeekStep(OFFSET_STRING);
    BusReadStep(bytes, STRING_ITEM_BYTES);
    if (g_bResult) AfxMessageBox(_T("Read Success"), MB_OK, 0);
    BusCloseStep();

    // Each byte its own character, 0 to 255; only what the read counted,
    // up to the first zero.
    WCHAR wide[STRING_ITEM_BYTES + 1] = {};
    const DWORD count = std::min(g_dwBytes, STRING_ITEM_BYTES);
    for (DWORD i = 0; i < count && bytes[i] != 0; ++i) wide[i] = bytes[i];
    shown.Format(_T("%s"), wide);
    m_editString.SetWindowText(shown);
}
