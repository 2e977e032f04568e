// A second start brings the running instance forward: its main window and,
// above it, every shown window it owns (the modal box, a box over that), as
// the handheld platform does with owned windows. Without a window manager
// nothing else keeps an owned window above its owner.
#include <QWidget>

#include <vector>

#include "classlib/afx_impl.h"

namespace {

// The shown windows that `widget` and its controls own, and theirs, each
// after its owner, in the order they were made (a later box is over an
// earlier one).
void AddOwnedWindows(const QWidget* widget, std::vector<QWidget*>* windows) {
    for (QObject* child : widget->children()) {
        auto* owned = qobject_cast<QWidget*>(child);
        if (owned == nullptr || (owned->isWindow() && !owned->isVisible())) continue;
        if (owned->isWindow()) windows->push_back(owned);
        AddOwnedWindows(owned, windows);
    }
}

}  // namespace

namespace afx {

bool BringMainWindowToFront() {
    QWidget* main = FrontWindow();
    if (main == nullptr) return false;
    std::vector<QWidget*> windows{main};
    AddOwnedWindows(main, &windows);
    for (QWidget* window : windows) {
        // Back as it was before: a full-screen window stays full screen.
        if (window->windowState() & Qt::WindowMinimized)
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
    }
    GiveKeyboardFocus(windows.back());
    return true;
}

}  // namespace afx
