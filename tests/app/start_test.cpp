// Start-up: InitInstance runs the dialog once as the main window and never
// leaves the main window naming the dialog that is gone.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "bus_console.h"

namespace {

TEST(StartTest, InitInstanceRunsTheDialogAsMainWindowOnceAndReturnsFalse) {
    ASSERT_EQ(AfxGetApp(), &g_app);
    int runs = 0;
    CWnd* mainDuringRun = nullptr;
    AfxSetModalScript([&](CDialog& dlg) {
        ++runs;
        mainDuringRun = g_app.m_pMainWnd;
        EXPECT_EQ(mainDuringRun, &dlg);
        dlg.EndDialog(IDCANCEL);  // whatever the end code, the run is over
    });
    EXPECT_EQ(g_app.InitInstance(), FALSE);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(g_app.m_pMainWnd, nullptr);
    EXPECT_EQ(std::u16string(g_app.m_pszRegistryKey), u"Local AppWizard-Generated Applications");
}

// A module without templates: DoModal fails before the dialog has a window,
// so the class library never clears the main window itself.
TEST(StartTest, AFailedModalRunLeavesNoMainWindowBehind) {
    alignas(4) static const unsigned char emptyRes[32] = {0, 0, 0, 0, 0x20, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0};
    HINSTANCE saved = AfxGetResourceHandle();
    AfxSetResourceHandle(AfxModuleFromResources(emptyRes, sizeof emptyRes));
    bool shown = false;
    AfxSetModalScript([&](CDialog& dlg) {
        shown = true;
        dlg.EndDialog(IDOK);
    });
    BOOL result = g_app.InitInstance();
    AfxSetResourceHandle(saved);
    AfxSetModalScript({});

    EXPECT_EQ(result, FALSE);
    EXPECT_FALSE(shown);
    EXPECT_EQ(g_app.m_pMainWnd, nullptr);
}

}  // namespace
