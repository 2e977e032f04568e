// The GUI application object, and what is said when it has no display:
// the setting that named one, Qt's own words, and how to get a display.
// Qt ends a platform that does not start with a fatal message (an abort);
// here it ends with one line that says so and exit code 1, as when no
// display is set at all.
#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "classlib/afx_impl.h"

namespace {

const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The first line's reason, Qt's words on a line of their own (when there
// are any), then the ways to a display. The commands name the executable as
// it was started, to be typed again.
void SayNoDisplay(const std::string& why, const QString& qtText, const char* self) {
    std::fprintf(stderr, "%s: no display to show the window on %s.\n", AfxGetProcessName(), why.c_str());
    if (!qtText.isEmpty()) std::fprintf(stderr, "Qt: %s\n", qtText.toLocal8Bit().constData());
    std::fprintf(stderr,
                 "Start it under a virtual X server:   xvfb-run -a %s\n"
                 "or on Qt's VNC platform (then connect a VNC viewer to port 5900):\n"
                 "                                     QT_QPA_PLATFORM=vnc %s\n"
                 "or with no screen at all:            QT_QPA_PLATFORM=offscreen %s\n",
                 self, self, self);
    std::fflush(stderr);
}

// What named the display that did not start.
std::string NotStarted() {
    if (const char* platform = Setting("QT_QPA_PLATFORM"))
        return std::string("(Qt's platform \"") + platform + "\" of QT_QPA_PLATFORM does not start)";
    if (const char* display = Setting("DISPLAY"))
        return std::string("(the display \"") + display + "\" of DISPLAY does not open)";
    return std::string("(the display \"") + Setting("WAYLAND_DISPLAY") + "\" of WAYLAND_DISPLAY does not open)";
}

// Qt's messages while the application object is made: held, to be passed on
// once it stands, or said under the first line when the platform does not
// start.
struct Held {
    QtMsgType type;
    QByteArray category;
    QString text;
};

std::mutex g_heldMutex;
std::vector<Held> g_held;
QtMessageHandler g_previous = nullptr;
const char* g_self = nullptr;

// The held messages on one line.
QString OneLine(const std::vector<Held>& held) {
    QStringList parts;
    for (const Held& m : held) {
        QStringList lines;
        for (const QString& line : m.text.split(QLatin1Char('\n'))) {
            if (!line.trimmed().isEmpty()) lines << line.trimmed();
        }
        if (lines.isEmpty()) continue;
        const bool named = !m.category.isEmpty() && m.category != "default";
        parts << (named ? QString::fromLatin1(m.category) + QStringLiteral(": ") : QString()) + lines.join(QLatin1Char(' '));
    }
    return parts.join(QStringLiteral("; "));
}

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::lock_guard<std::mutex> lock(g_heldMutex);
    g_held.push_back({type, QByteArray(context.category), text});
    if (type == QtFatalMsg) {
        // Qt aborts once this returns; nothing of the run has begun yet.
        SayNoDisplay(NotStarted(), OneLine(g_held), g_self);
        std::_Exit(1);
    }
}

}  // namespace

std::unique_ptr<QApplication> afx::MakeGuiApplication(int& argc, char** argv) {
    const char* self = argc > 0 && argv[0] != nullptr && *argv[0] != '\0' ? argv[0] : AfxGetProcessName();
    if (!Setting("DISPLAY") && !Setting("WAYLAND_DISPLAY") && !Setting("QT_QPA_PLATFORM")) {
        SayNoDisplay("(neither DISPLAY nor WAYLAND_DISPLAY nor QT_QPA_PLATFORM is set)", QString(), self);
        return nullptr;
    }

    g_self = self;
    g_previous = qInstallMessageHandler(Hold);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(g_previous);
    std::vector<Held> held;
    {
        std::lock_guard<std::mutex> lock(g_heldMutex);
        held.swap(g_held);
    }
    // A platform can also start without a screen (linuxfb without its
    // device); Qt would abort at the first window.
    if (QGuiApplication::primaryScreen() == nullptr) {
        SayNoDisplay(NotStarted(), OneLine(held), self);
        return nullptr;
    }
    for (const Held& m : held) g_previous(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.constData()), m.text);
    return app;
}
