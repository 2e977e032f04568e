// A whole run of the tool, through its real start-up: the application
// object, the main dialog, every row written and read at the EEPROM's
// address, the scan, every row again at the address the scan leaves (128,
// refused by the bus), and the close. On the simulated bus with an image in
// a folder of its own; message boxes are answered at once. In the ASan build
// LeakSanitizer checks what is left at exit (see CMakeLists.txt).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "classlib/afxwin.h"
#include "classlib/module_resources.h"
#include "classlib_testing.h"
#include "i2c_driver/bus_select.h"
#include "resource.h"
#include "runtime/crt.h"

namespace {

struct Row {
    int edit, write, read;
    const char16_t* typed;
};

const Row kRows[] = {
    {IDC_EDIT_INTEGER, IDC_WRITE_INTEGER, IDC_READ_INTEGER, u"-1"},
    {IDC_EDIT_DOUBLE, IDC_WRITE_DOUBLE, IDC_READ_DOUBLE, u"3.14159265"},
    {IDC_EDIT_STRING, IDC_WRITE_STRING, IDC_READ_STRING, u"bench test string"},
};

int g_failures = 0;
// Set by FULL_RUN_PLANT_LEAK: proves that the check reports a block the
// program loses while Qt is on the stack below it.
int* g_planted = nullptr;

void Expect(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "full_run: %s\n", what.c_str());
    ++g_failures;
}

// What the rows show is for the app's tests; here every path must run.
void WriteAndReadEveryRow(CDialog& dlg) {
    for (const Row& row : kRows) {
        AfxTypeText(dlg, row.edit, row.typed);
        AfxClickButton(dlg, row.write);
        AfxTypeText(dlg, row.edit, u"");
        AfxClickButton(dlg, row.read);
    }
}

}  // namespace

int main() {
    RuntimeInitLocale();
    char folder[] = "/tmp/quorvela-full-run-XXXXXX";
    if (!mkdtemp(folder)) return 2;
    std::string error;
    if (!InstallI2cBusDriverFor(("sim:" + std::string(folder) + "/eeprom.bin").c_str(), &error)) {
        std::fprintf(stderr, "full_run: %s\n", error.c_str());
        return 2;
    }

    std::vector<std::u16string> boxes;
    AfxSetMessageBoxHook([&boxes](LPCTSTR text, UINT, LPCTSTR) {
        boxes.emplace_back(text ? text : u"");
        return IDOK;
    });
    bool scripted = false;
    AfxSetModalScript([&scripted](CDialog& dlg) {
        scripted = true;
        if (std::getenv("FULL_RUN_PLANT_LEAK")) {
            g_planted = new int[4]{1, 2, 3, 4};
            g_planted = nullptr;
        }
        WriteAndReadEveryRow(dlg);
        AfxClickButton(dlg, IDC_TEST);
        WriteAndReadEveryRow(dlg);
        dlg.EndDialog(IDOK);
    });

    std::u16string commandLine;
    const int code = AfxWinMain(AfxModuleFromResources(g_abModuleResources, g_cbModuleResources), NULL,
                                commandLine.data(), SW_SHOW);
    AfxSetMessageBoxHook({});
    std::filesystem::remove_all(folder);

    Expect(scripted, "the main dialog never ran");
    auto count = [&boxes](const std::u16string& text) {
        std::size_t n = 0;
        for (const auto& b : boxes) n += b == text;
        return n;
    };
    // The scan found the EEPROM at 0x50 and nothing else.
    Expect(count(u"Test Success") == 1, "not 1 box \"Test Success\"");
    Expect(count(u"address 80") >= 1, "no box \"address 80\"");
    if (g_failures != 0) return 1;
    std::printf("full_run: %zu boxes, exit code %d\n", boxes.size(), code);
    return 0;
}
