// A second start brings the running instance forward where no window
// manager keeps a box above its dialog: the probe on an X server of the
// test's own (Xvfb, no window manager), watched through Xlib as any other
// client sees it, and on a framebuffer platform (vnc), watched through the
// window state the probe prints.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "process_lines.h"

// Last: Xlib's macros (None, Bool, Status...) would clash with the above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

// Polls until `done` holds, for 20 s at most: what another process does to
// the display reaches it in its own time.
bool Eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Windows go while the test looks at them: an error about one is no reason
// to end the test, as Xlib's own handler would.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// An X server of the test's own, with no window manager, and a connection
// to it.
class XServer {
public:
    ~XServer() {
        if (m_display != nullptr) XCloseDisplay(m_display);
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    // False with the reason when there is no Xvfb to start.
    bool Start(std::string* missing) {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty()) {
            *missing = "Xvfb is not installed (scripts/install-deps.sh installs it)";
            return false;
        }
        // Never outlives the test, even one that dies.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        EXPECT_TRUE(m_process.waitForStarted(10000));
        while (!m_process.canReadLine() && m_process.waitForReadyRead(20000)) {
        }
        m_name = ":" + m_process.readLine().trimmed().toStdString();
        XSetErrorHandler(IgnoreXError);
        m_display = XOpenDisplay(m_name.c_str());
        EXPECT_NE(m_display, nullptr) << "cannot open the display " << m_name << ": "
                                      << m_process.readAllStandardError().toStdString();
        return true;
    }

    Display* display() const { return m_display; }
    const std::string& name() const { return m_name; }
    Window root() const { return DefaultRootWindow(m_display); }

    // The viewable windows on the screen, bottom to top.
    std::vector<Window> Stack() const {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        std::vector<Window> viewable;
        if (XQueryTree(m_display, root(), &rootReturn, &parent, &children, &count) == 0) return viewable;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(m_display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                viewable.push_back(children[i]);
        }
        XFree(children);
        return viewable;
    }

    bool Viewable(Window w) const {
        for (Window shown : Stack()) {
            if (shown == w) return true;
        }
        return false;
    }

    // The viewable windows of the process `pid`, bottom to top.
    std::vector<Window> WindowsOf(qint64 pid) const {
        std::vector<Window> of;
        for (Window w : Stack()) {
            if (PidOf(w) == pid) of.push_back(w);
        }
        return of;
    }

    Window Focus() const {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        return focus;
    }

    Window TransientFor(Window w) const {
        Window owner = 0;
        return XGetTransientForHint(m_display, w, &owner) != 0 ? owner : 0;
    }

    // A key pressed and let go, sent where the server has the keyboard
    // focus.
    void PressKey(KeySym key) const {
        XEvent event{};
        event.xkey.display = m_display;
        event.xkey.window = Focus();
        event.xkey.root = root();
        event.xkey.time = CurrentTime;
        event.xkey.same_screen = True;
        event.xkey.keycode = XKeysymToKeycode(m_display, key);
        for (int type : {KeyPress, KeyRelease}) {
            event.type = type;
            XSendEvent(m_display, InputFocus, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
        }
        XSync(m_display, False);
    }

    // What a window manager does to minimize a window: it takes it off the
    // screen and marks it iconic.
    void Iconify(Window w) const {
        const Atom wmState = XInternAtom(m_display, "WM_STATE", False);
        const long iconic[2] = {IconicState, 0};
        XUnmapWindow(m_display, w);
        XChangeProperty(m_display, w, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(iconic), 2);
        XSync(m_display, False);
    }

private:
    long PidOf(Window w) const {
        const Atom netWmPid = XInternAtom(m_display, "_NET_WM_PID", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(m_display, w, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr && format == 32 && items == 1)
            pid = *reinterpret_cast<const long*>(data);
        if (data != nullptr) XFree(data);
        return pid;
    }

    QProcess m_process;
    std::string m_name;
    Display* m_display = nullptr;
};

class BroughtForward : public ::testing::Test {
protected:
    QTemporaryDir dir;

    void SetUp() override {
        QDir().mkpath(dir.filePath("bin"));
        path = dir.filePath("bin/probe");
        ASSERT_TRUE(QFile::copy(QStringLiteral(CLASSLIB_PROBE), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(dir.filePath("run"));
        QFile::setPermissions(dir.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A probe's environment on `platform`; "xcb" is the test's X server.
    QProcessEnvironment Environment(const QString& platform) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", platform);
        env.remove("WAYLAND_DISPLAY");
        if (platform == "xcb") env.insert("DISPLAY", QString::fromStdString(x.name()));
        env.insert("QUORVELA_TRACE", "1");
        env.insert("QUORVELA_BUS", "sim:" + dir.filePath("bus.bin"));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
        return env;
    }

    // Starts the probe in `mode`, its output and traces in one stream.
    void Start(QProcess& p, const QString& mode, const QProcessEnvironment& env) {
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setProcessEnvironment(env);
        p.start(path, {mode});
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    // A second start with `env`, which must find the first and end.
    void SecondStart(const QProcessEnvironment& env) {
        QProcess second;
        Start(second, "dialog", env);
        ASSERT_TRUE(second.waitForFinished(30000));
        EXPECT_EQ(second.exitCode(), 255) << second.readAll().toStdString();  // -1
    }

    void StartX() {
        std::string missing;
        if (!x.Start(&missing)) GTEST_SKIP() << missing;
        ASSERT_NE(x.display(), nullptr);
    }

    XServer x;
    QString path;
};

// The bug this guards against: raised alone, the dialog covered its own
// modal box, which then took no key or click.
TEST_F(BroughtForward, ABoxUpDuringASecondStartStaysOnTopOfItsDialogAndTakesReturn) {
    ASSERT_NO_FATAL_FAILURE(StartX());
    if (IsSkipped()) return;
    const QProcessEnvironment env = Environment("xcb");
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(Start(first, "box-up", env));
    Window main = 0, box = 0;  // the box: the probe's window owned by another of its shown ones
    ASSERT_TRUE(Eventually([&] {
        const std::vector<Window> shown = x.WindowsOf(first.processId());
        for (Window w : shown) {
            const Window owner = x.TransientFor(w);
            if (std::find(shown.begin(), shown.end(), owner) != shown.end()) {
                main = owner;
                box = w;
            }
        }
        return box != 0;
    })) << first.readAll().toStdString();

    // Another program's window comes over both and takes the keyboard.
    const Window other = XCreateSimpleWindow(x.display(), x.root(), 0, 0, 640, 480, 0, 0, 0);
    XMapRaised(x.display(), other);
    XSync(x.display(), False);
    ASSERT_TRUE(Eventually([&] { return x.Viewable(other); }));
    XSetInputFocus(x.display(), other, RevertToPointerRoot, CurrentTime);
    XSync(x.display(), False);
    ASSERT_EQ(x.Stack().back(), other);
    ASSERT_EQ(x.Focus(), other);

    ASSERT_NO_FATAL_FAILURE(SecondStart(env));
    std::string log;
    ASSERT_TRUE(WaitForLine(first, "brought to front", &log)) << log;
    // Bringing forward ends with the focus: once it has moved, all of it is done.
    Eventually([&] { return x.Focus() != other; });
    const std::vector<Window> stack = x.Stack();
    const auto at = [&](Window w) { return std::find(stack.begin(), stack.end(), w) - stack.begin(); };
    EXPECT_GT(at(main), at(other));
    EXPECT_EQ(stack.back(), box) << "the box is not on top";
    EXPECT_EQ(x.Focus(), box);

    x.PressKey(XK_Return);
    ASSERT_TRUE(WaitForLine(first, "box answer=1", &log)) << log;  // IDOK
    EXPECT_TRUE(WaitForLine(first, "end=1", &log)) << log;
    first.kill();
    first.waitForFinished(10000);
}

// A minimized instance comes back as it was before, full screen where the
// platform gives it the whole screen.
struct MinimizedCase {
    const char* name;
    const char* platform;
    const char* mode;       // "minimized": the dialog minimizes itself
    bool windowManager;     // minimized from outside, as a window manager does
    const char* minimized;  // the state the probe prints once minimized
    const char* restored;   // and once brought forward
};

void PrintTo(const MinimizedCase& c, std::ostream* os) { *os << c.name; }

class Minimized : public BroughtForward, public ::testing::WithParamInterface<MinimizedCase> {};

TEST_P(Minimized, ASecondStartShowsItAgain) {
    const MinimizedCase& c = GetParam();
    if (c.windowManager) {
        ASSERT_NO_FATAL_FAILURE(StartX());
        if (IsSkipped()) return;
    }
    const QProcessEnvironment env = Environment(c.platform);
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(Start(first, c.mode, env));
    std::string log;
    ASSERT_TRUE(WaitForLine(first, "watching", &log)) << log;
    Window shown = 0;
    if (c.windowManager) {
        ASSERT_TRUE(Eventually([&] {
            const std::vector<Window> windows = x.WindowsOf(first.processId());
            shown = windows.size() == 1 ? windows.front() : 0;
            return shown != 0;
        }));
        x.Iconify(shown);
    }
    ASSERT_TRUE(WaitForLine(first, c.minimized, &log)) << log;

    ASSERT_NO_FATAL_FAILURE(SecondStart(env));
    EXPECT_TRUE(WaitForLine(first, c.restored, &log)) << log;
    if (c.windowManager) {
        EXPECT_TRUE(Eventually([&] { return x.Viewable(shown); })) << "still off the screen";
    }
    first.kill();
    first.waitForFinished(10000);
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, Minimized,
    ::testing::Values(
        MinimizedCase{"XWithoutAWindowManager", "xcb", "states", true, "state=minimized\n", "state=shown\n"},
        MinimizedCase{"FramebufferFullScreen", "vnc:size=240x320:port=0", "minimized", false,
                      "state=minimized fullscreen\n", "state=shown fullscreen\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
