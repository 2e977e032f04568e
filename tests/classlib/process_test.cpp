// Start-up and the single-instance rule, with the probe program in
// processes of their own. Each test runs its own copy of the probe, in a
// folder of its own, so tests running side by side do not meet.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "process_lines.h"

namespace {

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

    // The running instance's socket in the runtime folder.
    std::string SocketPath() {
        const QStringList found = QDir(dir.filePath("run")).entryList({"*.sock"}, QDir::System);
        return found.size() == 1 ? dir.filePath("run/" + found.front()).toStdString() : std::string();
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
    ASSERT_NO_FATAL_FAILURE(StartShown(first, path, Environment()));
    const std::string socketPath = SocketPath();
    ASSERT_FALSE(socketPath.empty());

    std::vector<int> silent;
    for (int i = 0; i < 12; ++i) {  // more than it serves at once
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        silent.push_back(fd);
        const timeval wait{5, 0};  // a connect waits for room in the listening queue, this long at most
        ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait), 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        if (i % 2 == 0) {
            ASSERT_EQ(::send(fd, "fro", 3, MSG_NOSIGNAL), 3);  // half a request, never ended
        }
    }

    QProcess second;
    Start(second, path, "dialog");
    EXPECT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 255) << second.readAllStandardError().toStdString();
    std::string firstLog;
    EXPECT_TRUE(WaitForTrace(first, "brought to front", &firstLog)) << firstLog;
    EXPECT_EQ(first.state(), QProcess::Running);
    for (int fd : silent) ::close(fd);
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
// mode 0700. Anything else ends the start with one line naming it.
struct FolderCase {
    const char* name;
    bool fallback;          // XDG_RUNTIME_DIR unset: the folder under TMPDIR
    const char* problem;    // the end of the line
    bool needsRoot;         // to give the folder to another user
    std::function<void(const std::string& folder, const std::string& beside)> make;
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

void MakeFolder(const std::string& folder, mode_t mode) {
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0) << folder;
}

class RuntimeFolder : public Probe, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(RuntimeFolder, OneNotTheUsersOwnEndsTheStartWithALineNamingIt) {
    const FolderCase& c = GetParam();
    if (c.needsRoot && ::getuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    const QString path = Copy("bin", "probe");
    QProcessEnvironment env = Environment();
    env.remove("QUORVELA_TRACE");
    const std::string tmp = dir.filePath("tmp").toStdString();
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    std::string folder;
    if (c.fallback) {
        env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", QString::fromStdString(tmp));
        folder = tmp + "/probe-runtime-" + std::to_string(::getuid());
    } else {
        folder = dir.filePath("xdg").toStdString();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(folder));
    }
    c.make(folder, dir.filePath("good").toStdString());

    QProcess p;
    Start(p, path, "dialog", env);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());  // no dialog
    const std::string origin = c.fallback ? "XDG_RUNTIME_DIR is unset" : "XDG_RUNTIME_DIR";
    EXPECT_EQ(p.readAllStandardError().toStdString(),
              "probe: cannot use the runtime folder " + folder + " (" + origin + "): " + c.problem + "\n");
}

const auto kOtherUsers = [](const std::string& folder, const std::string&) {
    MakeFolder(folder, 0700);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
};
const auto kOpenToAll = [](const std::string& folder, const std::string&) { MakeFolder(folder, 0777); };
const auto kGroupReadable = [](const std::string& folder, const std::string&) { MakeFolder(folder, 0750); };
const auto kLinkToAGoodOne = [](const std::string& folder, const std::string& good) {
    MakeFolder(good, 0700);
    ASSERT_EQ(::symlink(good.c_str(), folder.c_str()), 0);
};
const auto kAFile = [](const std::string& folder, const std::string&) {
    QFile file(QString::fromStdString(folder));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
};
const auto kNone = [](const std::string&, const std::string&) {};

INSTANTIATE_TEST_SUITE_P(
    Folders, RuntimeFolder,
    ::testing::Values(
        FolderCase{"OtherUsers", false, "it belongs to user 65534, not to user 0", true, kOtherUsers},
        FolderCase{"OpenToAll", false, "its mode is 0777, not 0700", false, kOpenToAll},
        FolderCase{"GroupReadable", false, "its mode is 0750, not 0700", false, kGroupReadable},
        FolderCase{"SymbolicLinkToAGoodOne", false, "it is a symbolic link", false, kLinkToAGoodOne},
        FolderCase{"AFile", false, "it is not a folder", false, kAFile},
        FolderCase{"Missing", false, "No such file or directory", false, kNone},
        FolderCase{"FallbackOtherUsers", true, "it belongs to user 65534, not to user 0", true, kOtherUsers},
        FolderCase{"FallbackOpenToAll", true, "its mode is 0777, not 0700", false, kOpenToAll},
        FolderCase{"FallbackSymbolicLinkToAGoodOne", true, "it is a symbolic link", false, kLinkToAGoodOne}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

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
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{stopped};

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
