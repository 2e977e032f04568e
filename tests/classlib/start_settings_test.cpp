// What the environment asks of a start (the display, QUORVELA_SCREEN,
// QUORVELA_SCREENSHOT, QUORVELA_EXIT_WHEN_SHOWN), with the probe program in
// processes of their own, each a copy in a folder of its own test.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// What one run of the probe came to, as filled by Run. The defaults (normal false, code -1, empty
// text) stand when the process never started, so a caller's EXPECT_TRUE(e.normal) fails in that
// case.
struct Ended {
    bool normal = false;  // exited, rather than killed by a signal or still running
    int code = -1;
    std::string out, err;
};

// Each test gets its own temporary folder holding a copy of the probe and a "run" folder. Run uses
// that "run" folder as XDG_RUNTIME_DIR, so no two tests share an instance lock.
class StartSettings : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString probe;

    void SetUp() override {
        probe = dir.filePath("probe");
        ASSERT_TRUE(QFile::copy(QStringLiteral(CLASSLIB_PROBE), probe));
        QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The runtime folder is made owner-only (0700) before any start. A folder with another
        // mode is named on stderr, and that extra line would shift the lines the tests read by
        // number.
        QDir().mkpath(dir.filePath("run"));
        QFile::setPermissions(dir.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The probe's dialog on the offscreen platform, with `set` added to the
    // environment (an empty value removes the variable).
    Ended Run(const std::vector<std::pair<QString, QString>>& set) {
        // The offscreen platform, a simulated bus file and the private runtime folder are set
        // first, so a case in `set` can override any of them or remove it with an empty value, as
        // {"QT_QPA_PLATFORM", ""} does.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QUORVELA_BUS", "sim:" + dir.filePath("bus.bin"));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
        for (const auto& [name, value] : set) {
            if (value.isEmpty()) {
                env.remove(name);
            } else {
                env.insert(name, value);
            }
        }
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(probe, {"dialog"});
        Ended ended;
        // A probe that did not start returns the default Ended without waiting any longer.
        if (!p.waitForStarted(10000)) return ended;
        // A probe that hangs is killed so the test goes on. Ended keeps normal false and code -1,
        // and its err says why; the killed process's own output is not read.
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished(10000);
            ended.err = "still running after 20 s\n";
            return ended;
        }
        ended.normal = p.exitStatus() == QProcess::NormalExit;
        ended.code = p.exitCode();
        ended.out = p.readAllStandardOutput().toStdString();
        ended.err += p.readAllStandardError().toStdString();
        return ended;
    }
};

// Gives line n (counting from 0) of `text` without its newline, or an empty string when `text` has
// fewer lines. For "a\nb\n" and n = 1, the first '\n' is at 1, so start is 2 and the next '\n' is
// at 3, giving substr(2, 1) = "b". A last line with no newline runs to the end of `text`.
std::string Line(const std::string& text, int n) {
    std::size_t start = 0;
    for (int i = 0; i < n && start != std::string::npos; ++i) {
        start = text.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return std::string();
    return text.substr(start, text.find('\n', start) - start);
}

// A display number no X server listens on here.
QString DisplayWithoutServer() {
    // Counts up from 77 to the first number that has no socket file in /tmp/.X11-unix.
    int n = 77;
    while (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n))) ++n;
    return QString(":%1").arg(n);
}

// In each case the start must exit normally with code 1. Its first line names the failing setting
// and value, its second line carries Qt's own message after "Qt: ", and stdout stays empty.
TEST_F(StartSettings, ADisplayOrPlatformThatDoesNotStartEndsWithOneLineAndQtsWords) {
    const QString display = DisplayWithoutServer();
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> set;
        std::string named;  // in the first line
        std::string qt;     // in the second
    };
    // Each case removes the competing display variables, so only the setting it names decides
    // which platform Qt tries.
    const Case cases[] = {
        {"an X display with no server",
         {{"QT_QPA_PLATFORM", ""}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", display}},
         "\"" + display.toStdString() + "\" of DISPLAY",
         "could not connect to display " + display.toStdString()},
        {"a Wayland display with no server",
         {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", "quorvela-test-none"}},
         "\"quorvela-test-none\" of WAYLAND_DISPLAY",
         "no Qt platform plugin could be initialized"},
        {"a platform Qt does not have",
         {{"QT_QPA_PLATFORM", "nosuchplatform"}},
         "\"nosuchplatform\" of QT_QPA_PLATFORM",
         "Could not find the Qt platform plugin \"nosuchplatform\""},
        {"a platform that starts without a screen",
         {{"QT_QPA_PLATFORM", "linuxfb:fb=" + dir.filePath("no-framebuffer")}},
         "\"linuxfb:fb=" + dir.filePath("no-framebuffer").toStdString() + "\" of QT_QPA_PLATFORM",
         "Failed to open framebuffer"},
    };
    const std::string self = probe.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ended e = Run(c.set);
        EXPECT_TRUE(e.normal) << e.err;
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(Line(e.err, 0).rfind("probe: no display to show the window on (", 0), 0u) << e.err;
        EXPECT_NE(Line(e.err, 0).find(c.named), std::string::npos) << e.err;
        EXPECT_EQ(Line(e.err, 1).rfind("Qt: ", 0), 0u) << e.err;
        EXPECT_NE(Line(e.err, 1).find(c.qt), std::string::npos) << e.err;
        EXPECT_NE(e.err.find("xvfb-run -a " + self + "\n"), std::string::npos) << e.err;
        EXPECT_NE(e.err.find("QT_QPA_PLATFORM=offscreen " + self + "\n"), std::string::npos) << e.err;
        EXPECT_TRUE(e.out.empty()) << e.out;
    }
}

// The caption bar covers a short window whole: the window itself then gets
// no paint event, only the bar does.
TEST_F(StartSettings, EveryAcceptedScreenSizeEndsOnceShown) {
    // Heights 16 to 40 at width 240 all have to reach "dialog shown" and end with OK. The break
    // stops at the first failing size, so a hang costs one 20 s wait rather than one per size.
    for (int height = 16; height <= 40; ++height) {
        const QString size = QString("240x%1").arg(height);
        SCOPED_TRACE(size.toStdString());
        const Ended e = Run({{"QUORVELA_SCREEN", size}, {"QUORVELA_EXIT_WHEN_SHOWN", "1"}});
        EXPECT_TRUE(e.normal) << e.err;
        EXPECT_EQ(e.code, 0);
        EXPECT_EQ(e.out, "end=1 main=cleared\n");
        if (HasFailure()) break;  // one size that hangs is enough to wait for
    }
}

TEST_F(StartSettings, ScreenshotIsOfTheScreenSizeAndABadSizeIsNamed) {
    struct Case {
        const char* setting;
        QSize picture;
        bool named;  // the setting is named as bad
    };
    // Sizes from 16 to 16384 on each side are used as given; any other setting is named and
    // replaced by 240x320. For example, 4294967536 is 2^32 + 240 and 4294967616 is 2^32 + 320, so
    // a parse truncated to 32 bits would wrongly accept them.
    const Case cases[] = {
        {"16x16", {16, 16}, false},
        {"240x20", {240, 20}, false},
        {"16384x16", {16384, 16}, false},
        {"16x2000", {16, 2000}, false},
        // Numbers beyond an int's range, whose low bits are a good size.
        {"4294967536x320", {240, 320}, true},
        {"240x4294967616", {240, 320}, true},
        {"99999999999999999999999x320", {240, 320}, true},
        {"15x320", {240, 320}, true},
        {"240x16385", {240, 320}, true},
        {"-240x320", {240, 320}, true},
        {"240x320x", {240, 320}, true},
        {"240x", {240, 320}, true},
        {"x320", {240, 320}, true},
        {"240", {240, 320}, true},
    };
    const QString file = dir.filePath("shot.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // The old picture is removed so that a case which saves nothing cannot pass on the
        // previous case's file.
        QFile::remove(file);
        const Ended e = Run({{"QUORVELA_SCREEN", c.setting}, {"QUORVELA_SCREENSHOT", file}});
        EXPECT_TRUE(e.normal) << e.err;
        EXPECT_EQ(e.code, 0);
        EXPECT_EQ(e.out, "end=1 main=cleared\n");
        EXPECT_EQ(QImage(file).size(), c.picture);
        const std::string named =
            std::string("probe: QUORVELA_SCREEN=") + c.setting + " is not WIDTHxHEIGHT (16 to 16384); using 240x320\n";
        // The two values are compared as bools, so the named line must also be absent for every
        // good size.
        EXPECT_EQ(e.err.find(named) != std::string::npos, c.named) << e.err;
    }
}

// The screenshot's folder does not exist. The dialog still ends with OK, but the exit code is 1
// and one line names the path.
TEST_F(StartSettings, AScreenshotThatCannotBeSavedEndsWithOne) {
    const QString file = dir.filePath("no-such-folder/shot.png");
    const Ended e = Run({{"QUORVELA_SCREENSHOT", file}});
    EXPECT_TRUE(e.normal) << e.err;
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.out, "end=1 main=cleared\n");  // the dialog still ended with OK
    EXPECT_NE(e.err.find("probe: cannot save the screenshot to " + file.toStdString() + "\n"), std::string::npos)
        << e.err;
}

}  // namespace
