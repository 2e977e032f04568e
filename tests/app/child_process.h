// Starting the real executable as a child process and watching its trace
// lines on stderr.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

class ChildProcess {
public:
    // Starts `program` with the current environment plus `env`.
    ChildProcess(const std::string& program, const std::map<std::string, std::string>& env);
    ~ChildProcess();  // ends the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads stderr until a line containing `text` arrives (true) or the
    // child closes it or `seconds` pass (false).
    bool WaitForLine(const std::string& text, int seconds = 20);
    // Waits for the end; the exit code as the child's main returned it
    // (-1 reads as 255), or -1000 - signal when killed, or -2000 on timeout.
    int WaitForExit(int seconds = 20);
    void Terminate();
    const std::string& Output() const { return m_output; }

private:
    pid_t m_pid = -1;
    int m_stderr = -1;
    std::string m_output;
    std::size_t m_seen = 0;
    bool m_exited = false;
    int m_status = 0;
};

// A fresh folder under /tmp, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
