// The tool's commands on the simulated bus, message boxes answered at once
// by the class library's hook: the full scan of addresses 0 to 127, and
// each row's Write and Read, clicked on the live main dialog.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bus_console_dlg.h"
#include "bus_steps.h"
#include "classlib/afxwin.h"
#include "classlib/classlib_testing.h"
#include "classlib/module_resources.h"
#include "core/stream_driver.h"
#include "i2c_driver/bus_select.h"
#include "resource.h"

namespace {

CDialog* g_dialog = nullptr;
long g_boxes = 0;

void Click(int id) { AfxClickButton(*g_dialog, id); }

void Scan(benchmark::State& state) {
    const long before = g_boxes;
    for (auto _ : state) Click(IDC_TEST);
    state.counters["boxes"] = benchmark::Counter(static_cast<double>(g_boxes - before), benchmark::Counter::kAvgIterations);
}

// Each row at the EEPROM's address, whatever an earlier scan left.
void Row(benchmark::State& state, int edit, int button, const char16_t* text) {
    AfxTypeText(*g_dialog, edit, text);
    for (auto _ : state) {
        g_dwAddress = 0x50;
        Click(button);
    }
}

BENCHMARK(Scan)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Row, WriteInteger, IDC_EDIT_INTEGER, IDC_WRITE_INTEGER, u"258")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Row, ReadInteger, IDC_EDIT_INTEGER, IDC_READ_INTEGER, u"")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Row, WriteDouble, IDC_EDIT_DOUBLE, IDC_WRITE_DOUBLE, u"3.14159265")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Row, ReadDouble, IDC_EDIT_DOUBLE, IDC_READ_DOUBLE, u"")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Row, WriteString, IDC_EDIT_STRING, IDC_WRITE_STRING, u"bench text")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Row, ReadString, IDC_EDIT_STRING, IDC_READ_STRING, u"")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    AfxSetResourceHandle(AfxModuleFromResources(g_abModuleResources, g_cbModuleResources));

    char folder[] = "/tmp/quorvela-bench-XXXXXX";
    if (!mkdtemp(folder)) return 2;
    std::string error;
    if (!InstallI2cBusDriverFor(("sim:" + std::string(folder) + "/eeprom.bin").c_str(), &error)) {
        std::fprintf(stderr, "bench_app: %s\n", error.c_str());
        return 2;
    }
    AfxSetMessageBoxHook([](LPCTSTR, UINT, LPCTSTR) {
        ++g_boxes;
        return IDOK;
    });

    CBusConsoleDlg dlg(NULL);
    AfxSetModalScript([](CDialog& dialog) {
        g_dialog = &dialog;
        benchmark::RunSpecifiedBenchmarks();
        dialog.EndDialog(IDOK);
    });
    dlg.DoModal();
    benchmark::Shutdown();

    AfxSetMessageBoxHook({});
    UnregisterStreamDriver(I2C_BUS_DEVICE_NAME);
    std::filesystem::remove_all(folder);
    return 0;
}
