// A program on the class library for the tests that need a process of
// their own. Its command line says what to do:
//   dialog   show the probe dialog as the main window until it is ended
//   box      show one message box (answered by a hook that prints it) and end
#include <cstdio>
#include <string>

#include "classlib/afxwin.h"
#include "classlib/classlib_testing.h"
#include "probe_ids.h"

namespace {

std::string Narrow(LPCTSTR text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

class CProbeApp : public CWinApp {
public:
    BOOL InitInstance() override {
        const CString mode = m_lpCmdLine;
        if (mode == u"box") {
            AfxSetMessageBoxHook([](LPCTSTR text, UINT type, LPCTSTR caption) {
                std::printf("box caption=%s type=0x%x text=%s\n", Narrow(caption).c_str(), type, Narrow(text).c_str());
                std::fflush(stdout);
                return IDOK;
            });
            AfxMessageBox(u"hello");
            m_exitCode = 3;
            return FALSE;
        }
        CDialog dialog(IDD_PROBE);
        m_pMainWnd = &dialog;
        const INT_PTR result = dialog.DoModal();
        std::printf("end=%d main=%s\n", static_cast<int>(result), m_pMainWnd == nullptr ? "cleared" : "set");
        std::fflush(stdout);
        return FALSE;
    }

    int ExitInstance() override { return m_exitCode; }

private:
    int m_exitCode = 0;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeApp, CWinApp)
END_MESSAGE_MAP()

CProbeApp g_probe;

}  // namespace
