// Gives a window the keyboard focus. On X with no window manager to ask,
// Qt sets the focus itself, stamped with the time of the last event it saw;
// the server ignores that once another program has taken the focus since,
// and a second start brings no event of its own. There the focus is given
// again at the server's current time.
#include <QGuiApplication>
#include <QWidget>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "classlib/afx_impl.h"

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Whether a window manager says it takes activation requests: then Qt has
// asked it, and it decides.
bool WindowManagerActivates(xcb_connection_t* c, xcb_window_t root) {
    const xcb_atom_t supported = Atom(c, "_NET_SUPPORTED");
    const xcb_atom_t activeWindow = Atom(c, "_NET_ACTIVE_WINDOW");
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
    bool found = false;
    if (reply != nullptr && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count && !found; ++i) found = atoms[i] == activeWindow;
    }
    std::free(reply);
    return found;
}

}  // namespace

void afx::GiveKeyboardFocus(QWidget* window) {
    window->activateWindow();
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
    if (c == nullptr) return;  // not X
    const auto w = static_cast<xcb_window_t>(window->winId());
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    const xcb_window_t root = geometry != nullptr ? geometry->root : xcb_window_t{XCB_WINDOW_NONE};
    std::free(geometry);
    if (root == XCB_WINDOW_NONE || WindowManagerActivates(c, root)) return;
    // Checked: a window that cannot take the focus is no error to report.
    std::free(xcb_request_check(c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME)));
}
