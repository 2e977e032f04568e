// The app tests. Run with a child's role named in APP_TESTS_CHILD, the
// program instead plays one start-up of the tool in a process of its own
// (see process_test.cpp).
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "classlib/afxwin.h"
#include "classlib/module_resources.h"

int RunChild(const char* role);

int main(int argc, char** argv) {
    if (const char* role = std::getenv("APP_TESTS_CHILD")) return RunChild(role);
    // Listing the tests at build time runs this too: never ask for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AfxSetResourceHandle(AfxModuleFromResources(g_abModuleResources, g_cbModuleResources));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
