// Start-up and the single-instance rule, with the probe program in
// processes of their own. Each test runs its own copy of the probe, in a
// folder of its own, so tests running side by side do not meet.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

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

    void Start(QProcess& p, const QString& path, const QString& mode) {
        p.setProcessEnvironment(Environment());
        p.start(path, {mode});
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    // Reads stderr until a line containing `what` (or the process ends).
    static bool WaitForTrace(QProcess& p, const char* what, std::string* seen) {
        for (;;) {
            while (p.canReadLine()) {
                const QByteArray line = p.readLine();
                *seen += line.toStdString();
                if (line.contains(what)) return true;
            }
            if (p.state() == QProcess::NotRunning || !p.waitForReadyRead(20000)) {
                *seen += p.readAll().toStdString();
                return false;
            }
        }
    }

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
    EXPECT_NE(err.find("xvfb-run -a ./build/app/quorvela"), std::string::npos) << err;
    EXPECT_NE(err.find("QT_QPA_PLATFORM=vnc"), std::string::npos) << err;
    EXPECT_NE(err.find("offscreen"), std::string::npos) << err;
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
    EXPECT_NE(p.readAllStandardError().toStdString().find("I2C2:"), std::string::npos);
}

}  // namespace
