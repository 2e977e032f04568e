// The process's one application object, as AfxGetApp answers it: the
// CWinApp made last, until it goes.
#include "classlib/afx_impl.h"

namespace {
CWinApp* g_pCurrentApp = nullptr;
}  // namespace

CWinApp* AfxGetApp() { return g_pCurrentApp; }

void afx::SetCurrentApp(CWinApp* app) { g_pCurrentApp = app; }
