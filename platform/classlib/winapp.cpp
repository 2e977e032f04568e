// The application object: what CWinApp is and does of itself, between
// start-up (winmain.cpp) and shutdown.
#include "classlib/afx_impl.h"

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName)
    : m_pszAppName(NULL), m_pszExeName(NULL), m_pszRegistryKey(NULL), m_pMainWnd(NULL), m_hInstance(NULL),
      m_lpCmdLine(NULL), m_nCmdShow(SW_SHOW) {
    // m_pszAppName points into m_strAppName, so it lives as long as this object. It stays null
    // when no name is given.
    if (lpszAppName != NULL) {
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName;
    }
    // Each new application object makes itself the current one, so AfxGetApp returns the one
    // constructed last.
    afx::SetCurrentApp(this);
}

CWinApp::~CWinApp() {
    // Only the current application unregisters itself, so destroying an older one leaves a newer
    // one in place.
    if (AfxGetApp() == this) afx::SetCurrentApp(nullptr);
}

BOOL CWinApp::InitApplication() { return TRUE; }
BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
    m_strRegistryKey = lpszRegistryKey;
    // A null key gives a null pointer, not a pointer to an empty string.
    m_pszRegistryKey = lpszRegistryKey != NULL ? static_cast<LPCTSTR>(m_strRegistryKey) : NULL;
}
