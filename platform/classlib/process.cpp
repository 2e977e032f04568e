// What the process knows of itself: its executable, its arguments, the name
// it gives itself on standard error, and the trace lines it writes there.
#include <QFileInfo>
#include <QString>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "classlib/afx_impl.h"

std::string afx::ExecutablePath() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
    return {};
}

std::vector<std::string> afx::ProcessArguments() {
    std::vector<std::string> args;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    if (args.empty()) args.push_back(ExecutablePath());
    return args;
}

const QString& afx::ExecutableName() {
    static const QString name = [] {
        std::string path = ExecutablePath();
        if (path.empty()) path = ProcessArguments().front();
        return QFileInfo(QString::fromLocal8Bit(path.c_str())).completeBaseName();
    }();
    return name;
}

const char* AfxGetProcessName() {
    static const std::string name = afx::ExecutableName().toLocal8Bit().toStdString();
    return name.c_str();
}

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
