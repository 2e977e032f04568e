// Start-up and the single-instance rule, with the probe program in
// processes of their own. Each test runs its own copy of the probe, in a
// folder of its own, so tests running side by side do not meet.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "process_lines.h"

namespace {

// Lets a stopped process go on when the test ends, however it ends.
struct Resume {
    pid_t pid;
    ~Resume() { ::kill(pid, SIGCONT); }
};

class Probe : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // A copy of the probe under `name` in a folder `sub` of the test's folder.
    QString Copy(const QString& sub, const QString& name) {
        QDir().mkpath(dir.filePath(sub));
        const QString path = dir.filePath(sub + "/" + name);
        EXPECT_TRUE(QFile::copy(QStringLiteral(CLASSLIB_PROBE), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QProcessEnvironment Environment() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QUORVELA_TRACE", "1");
        env.insert("QUORVELA_BUS", "sim:" + dir.filePath("bus.bin"));
        QDir().mkpath(dir.filePath("run"));
        QFile::setPermissions(dir.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
        return env;
    }

    void Start(QProcess& p, const QString& path, const QString& mode) { Start(p, path, mode, Environment()); }

    static void Start(QProcess& p, const QString& path, const QString& mode, const QProcessEnvironment& env) {
        p.setProcessEnvironment(env);
        p.start(path, {mode});
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    // Starts `path` in "dialog" mode and waits until its dialog is shown.
    static void StartShown(QProcess& p, const QString& path, const QProcessEnvironment& env) {
        p.setReadChannel(QProcess::StandardError);
        Start(p, path, "dialog", env);
        std::string log;
        ASSERT_TRUE(WaitForTrace(p, "dialog shown", &log)) << log;
    }

    // Starts `path` as the running instance and waits until it is shown;
    // `socketPath`: its socket.
    void StartServing(QProcess& first, const QString& path, std::string* socketPath) {
        ASSERT_NO_FATAL_FAILURE(StartShown(first, path, Environment()));
        *socketPath = SocketPath();
        ASSERT_FALSE(socketPath->empty());
    }

    // One more start of `path` ends with -1, and `running` (its stderr read
    // on into `log`) says it came forward.
    static void ExpectBroughtForward(QProcess& running, const QString& path, const QProcessEnvironment& env,
                                     std::string* log) {
        QProcess again;
        Start(again, path, "dialog", env);
        ASSERT_TRUE(again.waitForFinished(30000));
        EXPECT_EQ(again.exitCode(), 255) << again.readAllStandardError().toStdString();
        EXPECT_TRUE(WaitForTrace(running, "brought to front", log)) << *log;
        EXPECT_EQ(running.state(), QProcess::Running);
    }

    // The running instance's socket in the runtime folder.
    std::string SocketPath() {
        const QStringList found = QDir(dir.filePath("run")).entryList({"*.sock"}, QDir::System);
        return found.size() == 1 ? dir.filePath("run/" + found.front()).toStdString() : std::string();
    }

    static sockaddr_un Address(const std::string& socketPath) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        return address;
    }

    // A connection to the socket, of SOCK_STREAM with `flags`; -1 when it fails.
    static int Connect(const std::string& socketPath, int flags) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
        const sockaddr_un address = Address(socketPath);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    }

    // Reads stderr until a line containing `what` (or the process ends).
    static bool WaitForTrace(QProcess& p, const char* what, std::string* seen) { return WaitForLine(p, what, seen); }

    static void Finish(QProcess& p) {
        p.kill();
        p.waitForFinished(10000);
    }
};

TEST_F(Probe, MessageBoxCaptionIsTheExecutablesNameAndExitInstanceTheExitCode) {
    const QString path = Copy("bin", "bench-tool.v2");
    QProcess p;
    Start(p, path, "box");
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 3);
    EXPECT_EQ(p.readAllStandardOutput().toStdString(), "box caption=bench-tool type=0x30 text=hello\n");
}

TEST_F(Probe, SecondStartBringsTheFirstToTheFrontAndEndsWithMinusOne) {
    const QString path = Copy("bin", "probe");
    QProcess first;
    first.setReadChannel(QProcess::StandardError);
    Start(first, path, "dialog");
    std::string firstLog;
    ASSERT_TRUE(WaitForTrace(first, "dialog shown", &firstLog)) << firstLog;

    QProcess second;
    Start(second, path, "dialog");
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 255);  // -1
    const std::string secondLog = second.readAllStandardError().toStdString();
    EXPECT_EQ(secondLog.find("dialog shown"), std::string::npos) << secondLog;
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());

    EXPECT_TRUE(WaitForTrace(first, "brought to front", &firstLog)) << firstLog;
    EXPECT_EQ(first.state(), QProcess::Running);
    Finish(first);
}

TEST_F(Probe, CopyInAnotherFolderStartsBesideIt) {
    QProcess first, beside;
    first.setReadChannel(QProcess::StandardError);
    beside.setReadChannel(QProcess::StandardError);
    Start(first, Copy("one", "probe"), "dialog");
    std::string log;
    ASSERT_TRUE(WaitForTrace(first, "dialog shown", &log)) << log;
    Start(beside, Copy("two", "probe"), "dialog");
    EXPECT_TRUE(WaitForTrace(beside, "dialog shown", &log)) << log;
    EXPECT_EQ(log.find("another instance"), std::string::npos) << log;
    Finish(beside);
    Finish(first);
}

TEST_F(Probe, AfterTheFirstEndsTheNextStartsNormally) {
    const QString path = Copy("bin", "probe");
    QProcess first;
    first.setReadChannel(QProcess::StandardError);
    Start(first, path, "dialog");
    std::string log;
    ASSERT_TRUE(WaitForTrace(first, "dialog shown", &log)) << log;
    Finish(first);  // dies without cleaning up: the lock goes with the process

    QProcess next;
    next.setReadChannel(QProcess::StandardError);
    Start(next, path, "dialog");
    EXPECT_TRUE(WaitForTrace(next, "dialog shown", &log)) << log;
    Finish(next);
}

TEST_F(Probe, ExitWhenShownEndsTheDialogWithOkOnceItIsUp) {
    QProcess p;
    QProcessEnvironment env = Environment();
    env.insert("QUORVELA_EXIT_WHEN_SHOWN", "1");
    p.setProcessEnvironment(env);
    p.start(Copy("bin", "probe"), {"dialog"});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardOutput().toStdString(), "end=1 main=cleared\n");
    EXPECT_NE(p.readAllStandardError().toStdString().find("dialog shown"), std::string::npos);
}

TEST_F(Probe, WithoutADisplayItSaysHowToGetOne) {
    const QString path = Copy("bin", "probe");
    QProcess p;
    QProcessEnvironment env = Environment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    p.setProcessEnvironment(env);
    p.start(path, {"dialog"});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 1);
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(err.rfind("probe: no display", 0), 0u) << err;
    EXPECT_NE(err.find("xvfb-run -a " + path.toStdString() + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("QT_QPA_PLATFORM=vnc " + path.toStdString() + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("QT_QPA_PLATFORM=offscreen " + path.toStdString() + "\n"), std::string::npos) << err;
}

TEST_F(Probe, AnUnusableBusSettingIsAnErrorNotAFallback) {
    const QString path = Copy("bin", "probe");
    QProcess p;
    QProcessEnvironment env = Environment();
    env.insert("QUORVELA_BUS", "nonsense");
    p.setProcessEnvironment(env);
    p.start(path, {"dialog"});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 2);
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(err.rfind("probe: no I2C bus driver behind \"I2C2:\"", 0), 0u) << err;
}

// The second start's one line says whose window came forward, naming the
// running instance's bus when it is not its own.
struct BusCase {
    const char* name;
    const char* firstBus;   // nullptr: unset; "DIR" stands for the test's folder
    const char* secondBus;
    const char* line;       // "DIR" as above
};

void PrintTo(const BusCase& c, std::ostream* os) { *os << c.name; }

class SecondStartLine : public Probe, public ::testing::WithParamInterface<BusCase> {
protected:
    std::string InDir(std::string text) {
        const std::string folder = dir.path().toStdString();
        for (std::size_t at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at + folder.size()))
            text.replace(at, 3, folder);
        return text;
    }
    QProcessEnvironment WithBus(const char* bus) {
        QProcessEnvironment env = Environment();
        env.insert("XDG_STATE_HOME", dir.filePath("state"));
        if (bus == nullptr) {
            env.remove("QUORVELA_BUS");
        } else {
            env.insert("QUORVELA_BUS", QString::fromStdString(InDir(bus)));
        }
        return env;
    }
};

TEST_P(SecondStartLine, SaysItInOneLineNamingTheOtherBusWhenItDiffers) {
    const QString path = Copy("bin", "probe");
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(StartShown(first, path, WithBus(GetParam().firstBus)));

    QProcessEnvironment env = WithBus(GetParam().secondBus);
    env.remove("QUORVELA_TRACE");
    QProcess second;
    Start(second, path, "dialog", env);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 255);
    EXPECT_EQ(second.readAllStandardError().toStdString(), InDir(GetParam().line));
    Finish(first);
}

INSTANTIATE_TEST_SUITE_P(
    Buses, SecondStartLine,
    ::testing::Values(
        BusCase{"SameBus", "sim:DIR/a.bin", "sim:DIR/a.bin",
                "probe: already running; brought its window to the front\n"},
        BusCase{"OtherBus", "sim:DIR/a.bin", "sim:DIR/b.bin",
                "probe: already running (bus sim:DIR/a.bin); brought its window to the front\n"},
        BusCase{"DefaultBusUnsetAndByItsPath", nullptr, "sim:DIR/state/quorvela/eeprom-0x50.bin",
                "probe: already running; brought its window to the front\n"},
        BusCase{"DefaultBusAgainstAnother", nullptr, "sim:DIR/b.bin",
                "probe: already running (bus sim:DIR/state/quorvela/eeprom-0x50.bin); brought its window to the "
                "front\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Connections that never finish a request hold none of the running
// instance's attention: a start beside them is still answered.
TEST_F(Probe, SilentPeersDoNotKeepTheRunningInstanceFromAnswering) {
    const QString path = Copy("bin", "probe");
    QProcess first;
    std::string socketPath;
    ASSERT_NO_FATAL_FAILURE(StartServing(first, path, &socketPath));

    std::vector<int> silent;
    for (int i = 0; i < 12; ++i) {  // more than it serves at once
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        silent.push_back(fd);
        const timeval wait{5, 0};  // a connect waits for room in the listening queue, this long at most
        ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait), 0);
        const sockaddr_un address = Address(socketPath);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        if (i % 2 == 0) {
            ASSERT_EQ(::send(fd, "fro", 3, MSG_NOSIGNAL), 3);  // half a request, never ended
        }
    }

    std::string firstLog;
    ExpectBroughtForward(first, path, Environment(), &firstLog);
    for (int fd : silent) ::close(fd);
    Finish(first);
}

// However many connections come and stay silent, the running instance
// serves a few at a time: its descriptors stay bounded.
TEST_F(Probe, AFloodOfSilentConnectionsHoldsFewOfTheInstancesDescriptors) {
    const QString path = Copy("bin", "probe");
    QProcess first;
    std::string socketPath;
    ASSERT_NO_FATAL_FAILURE(StartServing(first, path, &socketPath));
    const std::string fds = "/proc/" + std::to_string(first.processId()) + "/fd";
    const auto count = [&fds] {
        std::error_code ignored;
        std::size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(fds, ignored); it != std::filesystem::directory_iterator();
             it.increment(ignored))
            ++n;
        return n;
    };
    const std::size_t before = count();

    std::vector<int> flood;
    std::size_t most = before;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (flood.size() < 200 && std::chrono::steady_clock::now() < until) {
        if (const int fd = Connect(socketPath, SOCK_NONBLOCK); fd >= 0) {
            flood.push_back(fd);
        } else {
            ::usleep(1000);  // the listening queue is full
        }
        most = std::max(most, count());
    }
    for (int i = 0; i < 20; ++i) {
        ::usleep(10000);
        most = std::max(most, count());
    }
    for (int fd : flood) ::close(fd);
    // Eight peers served at once, and room for what Qt may open meanwhile.
    EXPECT_LE(most, before + 16) << flood.size() << " connections";
    EXPECT_EQ(first.state(), QProcess::Running);
    Finish(first);
}

// A start that took its requests away (it ended while the instance was
// stopped) brings nothing forward when the instance runs again.
TEST_F(Probe, ARequestWhoseSenderHasEndedBringsNothingForward) {
    const QString path = Copy("bin", "probe");
    QProcess first;
    std::string socketPath;
    ASSERT_NO_FATAL_FAILURE(StartServing(first, path, &socketPath));
    const pid_t stopped = static_cast<pid_t>(first.processId());
    ASSERT_EQ(::kill(stopped, SIGSTOP), 0);
    const Resume resume{stopped};
    constexpr int kEnded = 3;
    for (int i = 0; i < kEnded; ++i) {
        const int fd = Connect(socketPath, 0);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(::send(fd, "front\n", 6, MSG_NOSIGNAL), 6);
        ::close(fd);
    }
    ASSERT_EQ(::kill(stopped, SIGCONT), 0);

    QProcess second;
    Start(second, path, "dialog");
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 255) << second.readAllStandardError().toStdString();
    // Each of the four requests ends in one of these two lines.
    std::string log;
    int ended = 0, brought = 0;
    while (ended + brought < kEnded + 1) {
        const std::size_t from = log.size();
        if (!WaitForTrace(first, "", &log)) break;
        if (log.find("the asking start has ended", from) != std::string::npos) ++ended;
        if (log.find("brought to front", from) != std::string::npos) ++brought;
    }
    EXPECT_EQ(brought, 1) << log;
    EXPECT_EQ(ended, kEnded) << log;
    Finish(first);
}

// The running instance dies while a start is looking for it: that start
// takes the lock at its next look and is the one instance from then on.
TEST_F(Probe, AnInstanceKilledDuringTheLooksIsSucceededByTheLookingStart) {
    const QString path = Copy("bin", "probe");
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(StartShown(first, path, Environment()));
    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);  // it answers no look

    QProcess second;
    second.setReadChannel(QProcess::StandardError);
    Start(second, path, "dialog");
    std::string log;
    ASSERT_TRUE(WaitForTrace(second, "another instance holds the lock", &log)) << log;
    Finish(first);
    ASSERT_TRUE(WaitForTrace(second, "dialog shown", &log)) << log;
    ASSERT_NE(log.find("took the lock"), std::string::npos) << log;

    ExpectBroughtForward(second, path, Environment(), &log);  // a third start
    Finish(second);
}

// A runtime folder too deep for a socket's path still keeps to one instance.
TEST_F(Probe, ARuntimeFolderOfAnyLengthKeepsToOneInstance) {
    const QString path = Copy("bin", "probe");
    const QString deep = dir.filePath("run/" + QString(100, 'a') + "/" + QString(100, 'b'));
    ASSERT_TRUE(QDir().mkpath(deep));
    for (QString folder = deep; folder != dir.path(); folder = QFileInfo(folder).path())
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = Environment();
    env.insert("XDG_RUNTIME_DIR", deep);
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(StartShown(first, path, env));
    ASSERT_EQ(QDir(deep).entryList({"*.sock"}, QDir::System).size(), 1);

    std::string log;
    ExpectBroughtForward(first, path, env, &log);
    EXPECT_EQ(log.find("cannot listen"), std::string::npos) << log;
    Finish(first);
}

// The lock ends with the instance, though another process still holds a
// reference to the open lock file (here a child the instance started).
TEST_F(Probe, TheNextStartIsTheFirstInstanceThoughTheLockFileIsStillOpenElsewhere) {
    const QString path = Copy("bin", "probe");
    QProcessEnvironment env = Environment();
    env.insert("QUORVELA_EXIT_WHEN_SHOWN", "1");
    QProcess first;
    Start(first, path, "holder", env);
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
    const std::string out = first.readAllStandardOutput().toStdString();
    ASSERT_EQ(out.rfind("holder=", 0), 0u) << out;
    const pid_t holder = static_cast<pid_t>(std::atoi(out.c_str() + std::strlen("holder=")));
    ASSERT_GT(holder, 0) << out;
    struct Kill {
        pid_t pid;
        ~Kill() { ::kill(pid, SIGKILL); }
    } killHolder{holder};
    bool lockOpen = false;  // else the test would prove nothing
    std::error_code ignored;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(holder) + "/fd", ignored)) {
        lockOpen = lockOpen || std::filesystem::read_symlink(fd.path(), ignored).extension() == ".lock";
    }
    ASSERT_TRUE(lockOpen);

    QProcess next;
    next.setReadChannel(QProcess::StandardError);
    Start(next, path, "dialog");
    std::string log;
    EXPECT_TRUE(WaitForTrace(next, "dialog shown", &log)) << log;
    EXPECT_EQ(log.find("another instance"), std::string::npos) << log;
    Finish(next);
}

// The runtime folder must be the user's own: a real folder, the user's,
// which the user can read, write and search and nobody else can reach.
// XDG_RUNTIME_DIR that is not gets one line naming it, and the fallback
// folder under TMPDIR is used; when that is no good either, one line names
// it and the start goes on without the one-instance rule. Never a refusal,
// and nothing is made in a folder that is not used.
using MakeFolderFn = std::function<void(const std::string& folder, const std::string& beside)>;

struct FolderCase {
    const char* name;
    const char* xdg;         // "XDG": the test's folder made by makeXdg; nullptr: unset
    MakeFolderFn makeXdg;
    MakeFolderFn makeFallback;  // the fallback folder planted beforehand; nullptr: none
    std::string lines;       // stderr, {xdg} and {fallback} for the two folders
    const char* lockIn;      // "XDG" or "FALLBACK"; nullptr: none made anywhere
    bool needsRoot;          // to give a folder to another user
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

void MakeFolder(const std::string& folder, mode_t mode) {
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0) << folder;
}

// The instance files in `folder` (none when it is not a folder).
QStringList InstanceFiles(const std::string& folder) {
    return QDir(QString::fromStdString(folder)).entryList({"probe-*.lock", "probe-*.sock"}, QDir::Files | QDir::System);
}

class RuntimeFolder : public Probe, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(RuntimeFolder, OneNotTheUsersOwnIsNamedAndPassedOver) {
    const FolderCase& c = GetParam();
    if (c.needsRoot && ::getuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    const QString path = Copy("bin", "probe");
    QProcessEnvironment env = Environment();
    env.remove("QUORVELA_TRACE");
    env.insert("QUORVELA_EXIT_WHEN_SHOWN", "1");
    const std::string tmp = dir.filePath("tmp").toStdString();
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    env.insert("TMPDIR", QString::fromStdString(tmp));
    const std::string fallback = tmp + "/probe-runtime-" + std::to_string(::getuid());
    std::string xdg = c.xdg == nullptr ? "" : c.xdg;
    if (xdg == "XDG") xdg = dir.filePath("xdg").toStdString();
    if (c.xdg == nullptr) {
        env.remove("XDG_RUNTIME_DIR");
    } else {
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(xdg));
    }
    const std::string good = dir.filePath("good").toStdString();
    if (c.makeXdg) {
        ASSERT_NO_FATAL_FAILURE(c.makeXdg(xdg, good));
    }
    if (c.makeFallback) {
        ASSERT_NO_FATAL_FAILURE(c.makeFallback(fallback, good));
    }

    QProcess p;
    Start(p, path, "dialog", env);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardOutput().toStdString(), "end=1 main=cleared\n");  // started as normal
    std::string lines = c.lines;
    for (const auto& [mark, folder] : {std::pair<std::string, std::string>{"{fallback}", fallback}, {"{xdg}", xdg}}) {
        for (std::size_t at = lines.find(mark); at != std::string::npos; at = lines.find(mark, at + folder.size()))
            lines.replace(at, mark.size(), folder);
    }
    const std::string err = p.readAllStandardError().toStdString();
    if (c.lockIn != nullptr) {
        EXPECT_EQ(err, lines);  // Qt too is content with the folder in use
    } else {
        EXPECT_EQ(err.substr(0, lines.size()), lines) << err;  // Qt says its own after
    }

    const std::string lockIn = c.lockIn == nullptr ? "" : c.lockIn;
    if (c.xdg != nullptr) {
        EXPECT_EQ(InstanceFiles(xdg).size(), lockIn == "XDG" ? 1 : 0) << xdg;
    }
    EXPECT_EQ(InstanceFiles(fallback).size(), lockIn == "FALLBACK" ? 1 : 0) << fallback;
    EXPECT_TRUE(InstanceFiles(good).empty());
    if (lockIn == "FALLBACK" && !c.makeFallback) {
        struct stat st{};
        ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
}

MakeFolderFn Mode(mode_t mode) {
    return [mode](const std::string& folder, const std::string&) { MakeFolder(folder, mode); };
}
const MakeFolderFn kOtherUsers = [](const std::string& folder, const std::string&) {
    MakeFolder(folder, 0700);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
};
const MakeFolderFn kLinkToAGoodOne = [](const std::string& folder, const std::string& good) {
    MakeFolder(good, 0700);
    ASSERT_EQ(::symlink(good.c_str(), folder.c_str()), 0);
};
const MakeFolderFn kAFile = [](const std::string& folder, const std::string&) {
    QFile file(QString::fromStdString(folder));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
};

constexpr const char* kUsingFallback = "; using {fallback} instead\n";
constexpr const char* kWithoutTheRule = "; starting without the one-instance rule\n";

std::string Line(const char* folder, const char* origin, const char* problem, const char* then) {
    return std::string("probe: cannot use the runtime folder ") + folder + " (" + origin + "): " + problem + then;
}
std::string XdgLine(const char* problem) { return Line("{xdg}", "XDG_RUNTIME_DIR", problem, kUsingFallback); }
std::string FallbackLine(const char* problem) {
    return Line("{fallback}", "XDG_RUNTIME_DIR is unset", problem, kWithoutTheRule);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RuntimeFolder,
    ::testing::Values(
        FolderCase{"OtherUsers", "XDG", kOtherUsers, nullptr, XdgLine("it belongs to user 65534, not to user 0"),
                   "FALLBACK", true},
        FolderCase{"OpenToAll", "XDG", Mode(0777), nullptr, XdgLine("its mode is 0777, not 0700"), "FALLBACK", false},
        FolderCase{"GroupReadable", "XDG", Mode(0750), nullptr, XdgLine("its mode is 0750, not 0700"), "FALLBACK",
                   false},
        FolderCase{"OwnerCannotWrite", "XDG", Mode(0500), nullptr, XdgLine("its mode is 0500, not 0700"), "FALLBACK",
                   false},
        FolderCase{"OwnerCannotSearch", "XDG", Mode(0600), nullptr, XdgLine("its mode is 0600, not 0700"), "FALLBACK",
                   false},
        FolderCase{"StickyBitOnly", "XDG", Mode(01700), nullptr, "", "XDG", false},
        FolderCase{"SymbolicLinkToAGoodOne", "XDG", kLinkToAGoodOne, nullptr, XdgLine("it is a symbolic link"),
                   "FALLBACK", false},
        FolderCase{"AFile", "XDG", kAFile, nullptr, XdgLine("it is not a folder"), "FALLBACK", false},
        FolderCase{"Missing", "XDG", nullptr, nullptr, XdgLine("No such file or directory"), "FALLBACK", false},
        FolderCase{"TmpItself", "/tmp", nullptr, nullptr, XdgLine("its mode is 1777, not 0700"), "FALLBACK", false},
        FolderCase{"FallbackOtherUsers", nullptr, nullptr, kOtherUsers,
                   FallbackLine("it belongs to user 65534, not to user 0"), nullptr, true},
        FolderCase{"FallbackOpenToAll", nullptr, nullptr, Mode(0777), FallbackLine("its mode is 0777, not 0700"),
                   nullptr, false},
        FolderCase{"FallbackSymbolicLinkToAGoodOne", nullptr, nullptr, kLinkToAGoodOne,
                   FallbackLine("it is a symbolic link"), nullptr, false},
        FolderCase{"BothUnusable", "XDG", Mode(0777), kOtherUsers,
                   Line("{xdg}", "XDG_RUNTIME_DIR", "its mode is 0777, not 0700", "\n") +
                       Line("{fallback}", "the fallback", "it belongs to user 65534, not to user 0", kWithoutTheRule),
                   nullptr, true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Two starts with the same unusable XDG_RUNTIME_DIR meet in the fallback.
TEST_F(Probe, TwoStartsPastAnUnusableRuntimeFolderStillMakeOneInstance) {
    const QString path = Copy("bin", "probe");
    QProcessEnvironment env = Environment();
    const std::string xdg = dir.filePath("open").toStdString();
    MakeFolder(xdg, 0777);
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(xdg));
    QDir().mkpath(dir.filePath("tmp"));
    env.insert("TMPDIR", dir.filePath("tmp"));
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(StartShown(first, path, env));

    std::string log;
    ExpectBroughtForward(first, path, env, &log);
    EXPECT_TRUE(InstanceFiles(xdg).empty());
    Finish(first);
}

// Without XDG_RUNTIME_DIR (unset or empty) the start makes its own folder,
// the user's and 0700 whatever the umask, and keeps its lock there.
TEST_F(Probe, WithoutARuntimeFolderItMakesItsOwn) {
    const QString path = Copy("bin", "probe");
    for (const char* xdg : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(xdg == nullptr ? "unset" : "empty");
        const QString tmp = dir.filePath(xdg == nullptr ? "tmp-unset" : "tmp-empty");
        ASSERT_TRUE(QDir().mkpath(tmp));
        QProcessEnvironment env = Environment();
        env.insert("TMPDIR", tmp);
        if (xdg == nullptr) {
            env.remove("XDG_RUNTIME_DIR");
        } else {
            env.insert("XDG_RUNTIME_DIR", xdg);
        }
        const mode_t umaskWas = ::umask(0277);  // the child inherits it
        QProcess p;
        p.setReadChannel(QProcess::StandardError);
        Start(p, path, "dialog", env);
        ::umask(umaskWas);
        std::string log;
        EXPECT_TRUE(WaitForTrace(p, "dialog shown", &log)) << log;
        const std::string folder = tmp.toStdString() + "/probe-runtime-" + std::to_string(::getuid());
        struct stat st{};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList({"probe-*.lock"}, QDir::Files).size(), 1);
        Finish(p);
    }
}

// Started beside a running instance that holds the lock but does not answer
// (stopped here): 40 looks 250 ms apart, each over in its time, and then it
// starts as a second instance. Takes ten seconds; ctest starts these first.
class LongProbe : public Probe {};

TEST_F(LongProbe, BesideAnInstanceThatDoesNotAnswerItLooksFortyTimesThenStarts) {
    const QString path = Copy("bin", "probe");
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(StartShown(first, path, Environment()));
    const pid_t stopped = static_cast<pid_t>(first.processId());
    ASSERT_EQ(::kill(stopped, SIGSTOP), 0);
    const Resume resume{stopped};

    QProcess second;
    second.setReadChannel(QProcess::StandardError);
    Start(second, path, "dialog");
    std::string log;
    ASSERT_TRUE(WaitForTrace(second, "another instance holds the lock", &log)) << log;
    const auto looking = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitForTrace(second, "starting beside it", &log)) << log;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - looking).count();
    EXPECT_GE(seconds, 9.0);
    EXPECT_LE(seconds, 13.0);
    EXPECT_TRUE(WaitForTrace(second, "dialog shown", &log)) << log;
    EXPECT_EQ(second.state(), QProcess::Running);
    Finish(second);
}

}  // namespace
