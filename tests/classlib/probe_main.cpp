// A program on the class library for the tests that need a process of
// their own. Its command line says what to do:
//   dialog   show the probe dialog as the main window until it is ended
//   box      show one message box (answered by a hook that prints it) and end
//   holder   first start a child that keeps all this process has open (the
//            instance lock among it) for a minute, print "holder=PID", then
//            go on as "dialog"
//   box-up   as "dialog", and over it a message box left for a person; its
//            answer is printed and ends the dialog
//   states   as "dialog", printing the dialog's window state at each change
//   minimized  as "states", and the dialog minimizes itself once shown
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "classlib/afxwin.h"
#include "classlib_testing.h"
#include "probe_ids.h"

namespace {

std::string Narrow(LPCTSTR text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// Prints the window's state each time it changes, as Qt sees it.
class StatePrinter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange) {
            const Qt::WindowStates state = static_cast<QWidget*>(watched)->windowState();
            std::printf("state=%s%s\n", state & Qt::WindowMinimized ? "minimized" : "shown",
                        state & Qt::WindowFullScreen ? " fullscreen" : "");
            std::fflush(stdout);
        }
        return false;
    }
};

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
        if (mode == u"holder") {
            const pid_t holder = fork();
            if (holder == 0) {
                const int null = open("/dev/null", O_RDWR);
                for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
                alarm(60);
                pause();
                _exit(0);
            }
            std::printf("holder=%d\n", static_cast<int>(holder));
            std::fflush(stdout);
        }
        if (mode == u"box-up") {
            AfxSetModalScript([](CDialog& dialog) {
                std::printf("box answer=%d\n", AfxMessageBox(u"Read Success", MB_ICONASTERISK));
                std::fflush(stdout);
                dialog.EndDialog(IDOK);
            });
        }
        if (mode == u"states" || mode == u"minimized") {
            AfxSetModalScript([minimize = mode == u"minimized"](CDialog& dialog) {
                QWidget* window = AfxWidgetOf(dialog);
                window->installEventFilter(new StatePrinter(window));
                std::printf("watching\n");
                std::fflush(stdout);
                if (minimize) window->showMinimized();
            });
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
