#include <QApplication>

#include <gtest/gtest.h>

#include "classlib/afxwin.h"
#include "classlib/module_resources.h"

int main(int argc, char** argv) {
    // Listing the tests at build time runs this too: never ask for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AfxSetResourceHandle(AfxModuleFromResources(g_abModuleResources, g_cbModuleResources));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
