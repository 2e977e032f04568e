// The tool's commands on the simulated bus, message boxes answered at once
// by an application object of the bench's own: the full scan of addresses 0 to 127, and
// each row's Write and Read, clicked on the live main dialog. Every command
// is checked by the boxes it showed: one that did not succeed fails its
// case (reported as an error, never timed) and the run ends with status 1.
// The bus image is in a temporary folder, or where QUORVELA_BUS=sim:PATH says.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bus_console_dlg.h"
#include "bus_steps.h"
#include "classlib/afxwin.h"
#include "classlib/module_resources.h"
#include "classlib_testing.h"
#include "core/stream_driver.h"
#include "i2c_driver/bus_select.h"
#include "resource.h"

namespace {

CDialog* g_dialog = nullptr;
std::vector<std::u16string> g_shown;  // the boxes of the command being run
int g_failures = 0;

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Answers every box at once and notes its text, as an application may by
// its DoMessageBox: the figures are the commands', not a box's on the screen.
class CBenchApp : public CWinApp {
public:
    int DoMessageBox(LPCTSTR lpszPrompt, UINT, UINT) override {
        g_shown.emplace_back(lpszPrompt);
        return IDOK;
    }
};

// Clicks `button` once per iteration; each click must show `expected`.
void Command(benchmark::State& state, int button, const std::vector<std::u16string>& expected) {
    for (auto _ : state) {
        g_shown.clear();
        AfxClickButton(*g_dialog, button);
        if (g_shown != expected) {
            std::string seen;
            for (const std::u16string& box : g_shown) seen += (seen.empty() ? "\"" : ", \"") + Narrow(box) + "\"";
            ++g_failures;
            state.SkipWithError(("the command showed " + (seen.empty() ? std::string("no box") : seen) +
                                 ", not what a success shows")
                                    .c_str());
            break;
        }
    }
}

// A full scan: on the simulated bus only the EEPROM at 0x50 answers.
void Scan(benchmark::State& state) { Command(state, IDC_TEST, {u"address 80", u"Test Success"}); }

// Each row at the EEPROM's address, whatever an earlier scan left.
void Row(benchmark::State& state, int edit, int button, const char16_t* text, const char16_t* success) {
    AfxTypeText(*g_dialog, edit, text);
    g_dwAddress = 0x50;
    Command(state, button, {success});
}

BENCHMARK(Scan)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Row, WriteInteger, IDC_EDIT_INTEGER, IDC_WRITE_INTEGER, u"258", u"address 80")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Row, ReadInteger, IDC_EDIT_INTEGER, IDC_READ_INTEGER, u"", u"Read Success")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Row, WriteDouble, IDC_EDIT_DOUBLE, IDC_WRITE_DOUBLE, u"3.14159265", u"address 80")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Row, ReadDouble, IDC_EDIT_DOUBLE, IDC_READ_DOUBLE, u"", u"Read Success")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Row, WriteString, IDC_EDIT_STRING, IDC_WRITE_STRING, u"bench text", u"address 80")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Row, ReadString, IDC_EDIT_STRING, IDC_READ_STRING, u"", u"Read Success")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    QApplication app(argc, argv);
    AfxSetResourceHandle(AfxModuleFromResources(g_abModuleResources, g_cbModuleResources));

    std::string setting, folder;
    if (const char* bus = std::getenv("QUORVELA_BUS"); bus != nullptr && *bus != '\0') {
        setting = bus;
        if (!std::string_view(setting).starts_with("sim:")) {
            std::fprintf(stderr, "bench_app: QUORVELA_BUS must be unset or sim:PATH: these are the simulated bus's figures\n");
            return 2;
        }
    } else {
        char dir[] = "/tmp/quorvela-bench-XXXXXX";
        if (!mkdtemp(dir)) return 2;
        folder = dir;
        setting = "sim:" + folder + "/eeprom.bin";
    }
    std::string error;
    if (!InstallI2cBusDriverFor(setting.c_str(), &error)) {
        std::fprintf(stderr, "bench_app: %s\n", error.c_str());
        return 2;
    }
    CBenchApp benchApp;  // AfxGetApp from here on
    CBusConsoleDlg dlg(NULL);
    AfxSetModalScript([](CDialog& dialog) {
        g_dialog = &dialog;
        benchmark::RunSpecifiedBenchmarks();
        dialog.EndDialog(IDOK);
    });
    dlg.DoModal();
    benchmark::Shutdown();

    UnregisterStreamDriver(I2C_BUS_DEVICE_NAME);
    if (!folder.empty()) std::filesystem::remove_all(folder);
    if (g_failures > 0) {
        std::fprintf(stderr, "bench_app: %d case(s) failed; they were not timed\n", g_failures);
        return 1;
    }
    return 0;
}
