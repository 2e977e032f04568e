/*
 * Sets up the main dialog: it binds the three edit fields to their members so that the row
 * handlers can read and set their text, puts the application icon on the window, and lays the
 * controls out again when the size changes.
 */
#include "bus_console_dlg.h"

BEGIN_MESSAGE_MAP(CBusConsoleDlg, CDialog)
    ON_WM_SIZE()
    ON_BN_CLICKED(IDC_TEST, &CBusConsoleDlg::OnTest)
    ON_BN_CLICKED(IDC_READ_INTEGER, &CBusConsoleDlg::OnReadInteger)
    ON_BN_CLICKED(IDC_WRITE_INTEGER, &CBusConsoleDlg::OnWriteInteger)
    ON_BN_CLICKED(IDC_WRITE_DOUBLE, &CBusConsoleDlg::OnWriteDouble)
    ON_BN_CLICKED(IDC_READ_DOUBLE, &CBusConsoleDlg::OnReadDouble)
    ON_BN_CLICKED(IDC_WRITE_STRING, &CBusConsoleDlg::OnWriteString)
    ON_BN_CLICKED(IDC_READ_STRING, &CBusConsoleDlg::OnReadString)
END_MESSAGE_MAP()

CBusConsoleDlg::CBusConsoleDlg(CWnd* pParent) : CDialog(IDD_BUS_CONSOLE, pParent) {
    // Only loaded here; OnInitDialog puts it on the window, since no window exists yet.
    m_hIcon = AfxGetApp()->LoadIcon(IDI_APP);
}

CBusConsoleDlg::~CBusConsoleDlg() = default;

void CBusConsoleDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // The m_edit members are usable only after this binding runs, which the base OnInitDialog
    // triggers.
    DDX_Control(pDX, IDC_EDIT_INTEGER, m_editInteger);
    DDX_Control(pDX, IDC_EDIT_DOUBLE, m_editDouble);
    DDX_Control(pDX, IDC_EDIT_STRING, m_editString);
}

BOOL CBusConsoleDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    return TRUE;
}

// Takes the size change itself: the controls keep the places that the
// portrait template gives them unless resolution-aware relayout is on.
void CBusConsoleDlg::OnSize(UINT /*nType*/, int /*cx*/, int /*cy*/) {
    if (AfxIsDRAEnabled()) {
        // Display mode 1 takes the portrait template, any other mode the wide one.
        DRA::RelayoutDialog(AfxGetResourceHandle(), m_hWnd,
                            DRA::GetDisplayMode() == 1 ? MAKEINTRESOURCE(IDD_BUS_CONSOLE)
                                                       : MAKEINTRESOURCE(IDD_BUS_CONSOLE_WIDE));
    }
}
