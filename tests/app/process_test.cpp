// Whole runs of the tool in processes of their own: the message boxes'
// caption is the running executable's name, and a second start of the same
// executable only brings the first one's window to the front.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "app_fixture.h"
#include "bus_console.h"
#include "child_process.h"
#include "classlib/module_resources.h"
#include "scripted_bus.h"

namespace fs = std::filesystem;

// A child's role: one start-up of the tool through the class library, as
// the process entry makes it, with a bus that cannot be opened and a user
// who clicks "Test" once. Every box goes to stderr with its caption.
int RunChild(const char* role) {
    if (std::string(role) != "caption") return 3;
    BusScript script;
    script.openFails = true;
    ScriptedBusInstall install(script);
    AfxSetMessageBoxHook([](LPCTSTR text, UINT, LPCTSTR caption) {
        std::fprintf(stderr, "box|%s|%s\n", Narrow(caption).c_str(), Narrow(text).c_str());
        return IDOK;
    });
    AfxSetModalScript([](CDialog& dlg) {
        CString caption;
        dlg.GetWindowText(caption);
        std::fprintf(stderr, "dialog|%s\n", Narrow(static_cast<LPCTSTR>(caption)).c_str());
        AfxClickButton(dlg, IDC_TEST);
        dlg.EndDialog(IDOK);
    });
    std::u16string commandLine;
    int code = AfxWinMain(AfxModuleFromResources(g_abModuleResources, g_cbModuleResources), NULL, commandLine.data(),
                          SW_SHOW);
    std::fprintf(stderr, "end|%s\n", g_app.m_pMainWnd == nullptr ? "no main window" : "main window left");
    return code;
}

namespace {

std::string SelfPath() { return fs::read_symlink("/proc/self/exe").string(); }

std::map<std::string, std::string> OffscreenEnv(const TempFolder& folder) {
    return {{"QT_QPA_PLATFORM", "offscreen"},
            {"XDG_RUNTIME_DIR", folder.Path()},  // the instance locks live here
            {"QUORVELA_BUS", "sim:" + folder.Path() + "/eeprom.bin"},
            {"QUORVELA_TRACE", "1"}};
}

struct NameCase {
    const char* fileName;
    const char* caption;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.fileName; }

class CaptionTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(CaptionTest, BoxesCarryTheExecutablesNameAndTheDialogItsTemplateCaption) {
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    fs::path copy = fs::path(folder.Path()) / GetParam().fileName;
    fs::copy_file(SelfPath(), copy);
    auto env = OffscreenEnv(folder);
    env["APP_TESTS_CHILD"] = "caption";

    ChildProcess child(copy.string(), env);
    EXPECT_EQ(child.WaitForExit(), 0) << child.Output();
    const std::string& out = child.Output();
    EXPECT_NE(out.find("dialog|quorvela\n"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("box|") + GetParam().caption + "|unable open i2c2 port\n"), std::string::npos) << out;
    EXPECT_NE(out.find("end|no main window\n"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Names, CaptionTest,
                         ::testing::Values(NameCase{"quorvela", "quorvela"}, NameCase{"benchtool", "benchtool"},
                                           NameCase{"bench.exe", "bench"}),
                         [](const auto& testInfo) { return std::string(testInfo.param.caption); });

TEST(SingleInstanceTest, SecondStartBringsTheFirstForwardAndACopyElsewhereStartsBeside) {
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    auto env = OffscreenEnv(folder);

    ChildProcess first(QUORVELA_EXE, env);
    ASSERT_TRUE(first.WaitForLine("dialog shown")) << first.Output();

    ChildProcess second(QUORVELA_EXE, env);
    EXPECT_EQ(second.WaitForExit(), 255) << second.Output();  // exit code -1
    EXPECT_EQ(second.Output().find("dialog shown"), std::string::npos) << second.Output();
    EXPECT_TRUE(first.WaitForLine("brought to front")) << first.Output();

    fs::path elsewhere = fs::path(folder.Path()) / "elsewhere";
    fs::create_directory(elsewhere);
    fs::copy_file(QUORVELA_EXE, elsewhere / "quorvela");
    ChildProcess beside((elsewhere / "quorvela").string(), env);
    EXPECT_TRUE(beside.WaitForLine("dialog shown")) << beside.Output();

    first.Terminate();
    beside.Terminate();
    EXPECT_NE(first.WaitForExit(), -2000);
    EXPECT_NE(beside.WaitForExit(), -2000);
}

// Unset names the default image; when its folder cannot be made the tool
// starts all the same, and its commands find no bus.
TEST(StartTest, DefaultBusWithoutAStateFolderStillStarts) {
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string notAFolder = folder.Path() + "/state";
    std::fclose(std::fopen(notAFolder.c_str(), "w"));
    auto env = OffscreenEnv(folder);
    env["QUORVELA_BUS"] = "";  // as unset
    env["XDG_STATE_HOME"] = notAFolder;

    ChildProcess tool(QUORVELA_EXE, env);
    EXPECT_TRUE(tool.WaitForLine("dialog shown")) << tool.Output();
    tool.Terminate();
    EXPECT_NE(tool.WaitForExit(), -2000);
}

}  // namespace
