/*
 * Finds the executable's path through /proc/self/exe, falling back to the first argument in
 * /proc/self/cmdline, and keeps the bare name for the process's lifetime.
 */
#include "core/process_name.h"

#include <unistd.h>

#include <fstream>

std::string ProcessExecutablePath() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
    return {};
}

const char* ProcessName() {
    static const std::string name = [] {
        std::string path = ProcessExecutablePath();
        if (path.empty()) std::getline(std::ifstream("/proc/self/cmdline", std::ios::binary), path, '\0');
        std::string file = path.substr(path.rfind('/') + 1);
        // For example, "/opt/app/tool.bin" gives "tool".
        if (const size_t dot = file.rfind('.'); dot != std::string::npos) file.erase(dot);
        return file;
    }();
    return name.c_str();
}
