// The Integer, Double and String rows. Their commands come later; until then
// their buttons do nothing.
#include "bus_console_dlg.h"

void CBusConsoleDlg::OnWriteInteger() {}
void CBusConsoleDlg::OnReadInteger() {}
void CBusConsoleDlg::OnWriteDouble() {}
void CBusConsoleDlg::OnReadDouble() {}
void CBusConsoleDlg::OnWriteString() {}
void CBusConsoleDlg::OnReadString() {}
