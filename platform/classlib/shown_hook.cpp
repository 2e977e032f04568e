// What the environment asks to be done once a dialog is on the screen:
// QUORVELA_SCREENSHOT saves a picture of it, QUORVELA_EXIT_WHEN_SHOWN (for
// measuring start-up) only ends it. "On the screen" is after its first
// paint, not merely after show(): that is what a user sees.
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

// Runs `then` once the window's first paint is over. The window gets its
// paint event before its children, in the same pass; the call is queued so
// that it comes after the whole pass.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* window, std::function<void()> then) : QObject(window), m_then(std::move(then)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == parent()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                afx::Trace("dialog painted");
                m_then();
            });
        }
        return false;
    }

private:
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
