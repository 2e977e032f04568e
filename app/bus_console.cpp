#include "bus_console.h"

#include "bus_console_dlg.h"
#include "shell/aygshell.h"

BEGIN_MESSAGE_MAP(CBusConsoleApp, CWinApp)
END_MESSAGE_MAP()

CBusConsoleApp::CBusConsoleApp() : CWinApp(NULL) {}

CBusConsoleApp::~CBusConsoleApp() = default;

BOOL CBusConsoleApp::InitInstance() {
    ShellStartUp();
    SetRegistryKey(_T("Local AppWizard-Generated Applications"));

    CBusConsoleDlg dlg(NULL);
    m_pMainWnd = &dlg;
    // The library clears m_pMainWnd when the dialog's window goes, but not
    // when DoModal fails before there is one, nor when an exception passes:
    // never leave it naming the dialog that dies with this frame.
    struct MainWndRelease {
        CWnd*& mainWnd;
        CWnd* dialog;
        ~MainWndRelease() {
            if (mainWnd == dialog) mainWnd = NULL;
        }
    } release{m_pMainWnd, &dlg};

    dlg.DoModal();
    return FALSE;
}
