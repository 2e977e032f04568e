/*
 * Forks the program as a child whose stdout goes to /dev/null and whose stderr feeds a pipe the
 * parent reads. WaitForLine collects that output and searches it from the end of the last match.
 * WaitForExit polls for the exit while draining the pipe, and the destructor kills and reaps a
 * child that still runs. TempFolder makes a unique folder under /tmp and removes it with
 * everything in it.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

extern char** environ;

ChildProcess::ChildProcess(const std::string& program, const std::map<std::string, std::string>& env) {
    int pipeFds[2];
    // Both ends close on exec, so after execve the child holds the pipe only as the stderr made by
    // dup2, and the parent reads end of file once the child exits.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // Inherited entries named in `env` are dropped, so each overridden name appears once.
        if (!env.count(entry.substr(0, entry.find('=')))) entries.push_back(entry);
    }
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};

    m_pid = fork();
    if (m_pid == 0) {
        dup2(pipeFds[1], STDERR_FILENO);
        int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) dup2(devNull, STDOUT_FILENO);
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    close(pipeFds[1]);
    m_stderr = pipeFds[0];
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0 && !m_exited) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &m_status, 0);
    }
    if (m_stderr >= 0) close(m_stderr);
}

bool ChildProcess::WaitForLine(const std::string& text, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        std::size_t found = m_output.find(text, m_seen);
        if (found != std::string::npos) {
            // Later calls search only past this match.
            m_seen = found + text.size();
            return true;
        }
        if (m_stderr < 0) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd pfd{m_stderr, POLLIN, 0};
        // Once the deadline has passed, a zero timeout still takes data already waiting.
        int ready = poll(&pfd, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready <= 0) {
            if (left.count() <= 0) return false;
            continue;
        }
        char buffer[4096];
        ssize_t n = read(m_stderr, buffer, sizeof buffer);
        // End of file or an error closes the pipe; later searches see only what was already read.
        if (n <= 0) {
            close(m_stderr);
            m_stderr = -1;
        } else {
            m_output.append(buffer, static_cast<std::size_t>(n));
        }
    }
}

int ChildProcess::WaitForExit(int seconds) {
    // -3000 when the pipe or the fork failed.
    if (m_pid <= 0) return -3000;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!m_exited) {
        pid_t done = waitpid(m_pid, &m_status, WNOHANG);
        if (done == m_pid) {
            m_exited = true;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) return -2000;
        // Reading keeps the pipe from filling, which would block a child that writes to stderr.
        WaitForLine("\x01never\x01", 0);  // keep the pipe drained
        usleep(10 * 1000);
    }
    WaitForLine("\x01never\x01", 0);
    if (WIFEXITED(m_status)) return WEXITSTATUS(m_status);
    // For example, SIGKILL (signal 9) gives -1009.
    return -1000 - WTERMSIG(m_status);
}

void ChildProcess::Terminate() {
    if (m_pid > 0 && !m_exited) kill(m_pid, SIGTERM);
}

TempFolder::TempFolder() {
    char name[] = "/tmp/quorvela-app-test-XXXXXX";
    if (mkdtemp(name)) m_path = name;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
}
