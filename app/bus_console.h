// The application object: runs the main dialog once, then the process ends.
#pragma once

#include "classlib/afxwin.h"

class CBusConsoleApp : public CWinApp {
public:
    CBusConsoleApp();
    ~CBusConsoleApp() override;
    BOOL InitInstance() override;

protected:
    DECLARE_MESSAGE_MAP()
};

extern CBusConsoleApp g_app;
