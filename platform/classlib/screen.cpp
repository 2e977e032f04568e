// The handheld's screen as the dialogs see it: its size, and whether the
// platform gives one window the whole screen.
#include <QGuiApplication>
#include <QLatin1String>
#include <QSize>

#include <cstdio>
#include <cstdlib>

#include "classlib/afx_impl.h"

namespace afx {

QSize HandheldScreenSize() {
    static const QSize size = [] {
        const QSize fallback(240, 320);
        const char* v = std::getenv("QUORVELA_SCREEN");
        if (v == nullptr || *v == '\0') return fallback;
        int w = 0, h = 0;
        char rest = 0;
        if (std::sscanf(v, "%dx%d%c", &w, &h, &rest) != 2 || w < 16 || h < 16 || w > 16384 || h > 16384) {
            std::fprintf(stderr, "%s: QUORVELA_SCREEN=%s is not WIDTHxHEIGHT (16 to 16384); using 240x320\n",
                         AfxGetProcessName(), v);
            return fallback;
        }
        return QSize(w, h);
    }();
    return size;
}

bool FullScreenPlatform() {
    if (QGuiApplication::instance() == nullptr) return false;
    const QString name = QGuiApplication::platformName();
    for (const char* fb : {"linuxfb", "eglfs", "vnc", "minimalegl", "vkkhrdisplay", "directfb"}) {
        if (name == QLatin1String(fb)) return true;
    }
    return false;
}

}  // namespace afx
