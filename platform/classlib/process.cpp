// What the process knows of itself: its executable, its arguments, the name
// it gives itself on standard error, and the trace lines it writes there.
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "classlib/afx_impl.h"
#include "core/process_name.h"

std::string afx::ExecutablePath() { return ProcessExecutablePath(); }

std::vector<std::string> afx::ProcessArguments() {
    std::vector<std::string> args;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    if (args.empty()) args.push_back(ExecutablePath());
    return args;
}

// The name is the core's, so that the layers below the class library give
// the same one.
const QString& afx::ExecutableName() {
    static const QString name = QString::fromLocal8Bit(ProcessName());
    return name;
}

const char* AfxGetProcessName() { return ProcessName(); }

void afx::Trace(const char* line) {
    static const bool enabled = [] {
        const char* v = std::getenv("QUORVELA_TRACE");
        return v != nullptr && *v != '\0' && *v != '0';
    }();
    if (enabled) {
        std::fprintf(stderr, "%s: %s\n", AfxGetProcessName(), line);
        std::fflush(stderr);
    }
}
