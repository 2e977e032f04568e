// Start-up and shutdown: AfxWinMain makes the GUI application object, fills
// in the application object, keeps to one instance per executable and runs
// InitInstance, then Run (the message loop) or ExitInstance.
#include <QApplication>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "classlib/afx_impl.h"
#include "classlib/single_instance.h"

int CWinApp::Run() {
    if (m_pMainWnd != nullptr && afx::IsWindow(m_pMainWnd->m_hWnd) && QApplication::instance() != nullptr)
        QApplication::exec();
    return ExitInstance();
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPTSTR lpCmdLine, int nCmdShow) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        std::fprintf(stderr, "%s: no application object\n", AfxGetProcessName());
        return -1;
    }
    // Before Qt, which would make a runtime folder of its own. Without one
    // (said why) the start goes on without the one-instance rule.
    std::string runtimeFolder;
    UseRuntimeFolder(AfxGetProcessName(), &runtimeFolder);

    // The library: the GUI application object lives here, for the run.
    static std::vector<std::string> args = afx::ProcessArguments();
    static std::vector<char*> argv;
    static int argc = 0;
    std::unique_ptr<QApplication> qtApp;
    if (QApplication::instance() == nullptr) {
        argv.clear();
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        argc = static_cast<int>(args.size());
        qtApp = afx::MakeGuiApplication(argc, argv.data());
        if (!qtApp) return 1;
    }
    app->m_hInstance = hInstance;
    if (AfxGetResourceHandle() == NULL) AfxSetResourceHandle(hInstance);
    app->m_strCmdLine = lpCmdLine;
    app->m_lpCmdLine = const_cast<LPTSTR>(static_cast<LPCTSTR>(app->m_strCmdLine));  // the program only reads it
    app->m_nCmdShow = nCmdShow;

    app->m_strExeName = afx::ExecutableName().toStdU16String().c_str();
    app->m_pszExeName = app->m_strExeName;
    if (app->m_pszAppName == NULL) {
        app->m_strAppName = app->m_strExeName;
        app->m_pszAppName = app->m_strAppName;
    }

    int code = -1;
    if (app->InitApplication()) {
        SingleInstance instance(AfxGetProcessName(), runtimeFolder, afx::ExecutablePath(), afx::BringMainWindowToFront);
        if (instance.Acquire() == SingleInstance::Outcome::OtherBroughtToFront) {
            code = -1;
        } else if (app->InitInstance()) {
            code = app->Run();
        } else {
            if (app->m_pMainWnd != nullptr) app->m_pMainWnd->DestroyWindow();
            code = app->ExitInstance();
        }
    }
    qtApp.reset();
    // A setting the run could not carry out ends it with 1, whatever the program returned.
    return afx::ScreenshotFailed() ? 1 : code;
}
