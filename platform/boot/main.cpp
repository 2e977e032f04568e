// The process entry of every program built on the class library.
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "classlib/afxwin.h"
#include "classlib/module_resources.h"
#include "i2c_driver/bus_select.h"
#include "runtime/crt.h"

namespace {

// The bus this instance works on, as its description for a second start:
// the simulated bus's default image by its path, so that two spellings of
// one bus read the same; plain "sim" when that image has no folder.
std::string BusInUse() {
    const char* setting = std::getenv("QUORVELA_BUS");
    std::string bus = setting != nullptr ? setting : "";
    if (!bus.empty() && bus != "sim") return bus;
    std::string path, error;
    return DefaultSimImagePath(&path, &error) ? "sim:" + path : "sim";
}

}  // namespace

int main(int argc, char** argv) {
    RuntimeInitLocale();

    std::string error;
    if (!InstallI2cBusDriver(&error)) {
        std::fprintf(stderr, "%s: no I2C bus driver behind \"I2C2:\": %s\n", AfxGetProcessName(), error.c_str());
        return 2;
    }
    AfxSetInstanceDescription(QString::fromLocal8Bit("bus " + BusInUse()).toStdU16String().c_str());

    // The command line as the handheld hands it over: the arguments after
    // the program's name, separated by spaces.
    QString line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += QLatin1Char(' ');
        line += QString::fromLocal8Bit(argv[i]);
    }
    std::u16string commandLine = line.toStdU16String();

    return AfxWinMain(AfxModuleFromResources(g_abModuleResources, g_cbModuleResources), NULL, commandLine.data(),
                      SW_SHOW);
}
