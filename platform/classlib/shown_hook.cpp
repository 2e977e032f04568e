// What the environment asks to be done once a dialog is on the screen:
// QUORVELA_SCREENSHOT saves a picture of it, QUORVELA_EXIT_WHEN_SHOWN (for
// measuring start-up) only ends it. "On the screen" is after its first
// paint, not merely after show(): that is what a user sees.
#include <QCoreApplication>
#include <QEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

#include "classlib/afx_impl.h"

namespace {

bool Set(const char* value) { return value != nullptr && *value != '\0'; }

bool g_screenshotFailed = false;

// Runs `then` once the window's first paint is over, whatever that pass
// paints: a window too short for its caption bar gets no paint event of
// its own, only the bar does. The call is queued so that it comes after
// the whole pass.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* window, std::function<void()> then)
        : QObject(window), m_window(window), m_then(std::move(then)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                afx::Trace("dialog painted");
                m_then();
            });
        }
        return false;
    }

private:
    QWidget* m_window;
    std::function<void()> m_then;
};

}  // namespace

bool afx::ArmShownHook(QWidget* dialog, std::function<void()> endWithOk) {
    if (const char* path = std::getenv("QUORVELA_SCREENSHOT"); Set(path)) {
        const QString file = QString::fromLocal8Bit(path);
        new AfterFirstPaint(dialog, [dialog, file, endWithOk = std::move(endWithOk)] {
            if (dialog->grab().save(file, "PNG")) {
                afx::Trace("screenshot saved");
            } else {
                std::fprintf(stderr, "%s: cannot save the screenshot to %s\n", AfxGetProcessName(),
                             qPrintable(file));
                g_screenshotFailed = true;
            }
            endWithOk();
        });
        return true;
    }
    if (Set(std::getenv("QUORVELA_EXIT_WHEN_SHOWN"))) {
        new AfterFirstPaint(dialog, std::move(endWithOk));
        return true;
    }
    return false;
}

bool afx::ScreenshotFailed() { return g_screenshotFailed; }
