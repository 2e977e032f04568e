// The handheld's screen as the dialogs see it: its size, and whether the
// platform gives one window the whole screen.
#include <QGuiApplication>
#include <QLatin1String>
#include <QSize>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "classlib/afx_impl.h"

namespace afx {

namespace {

// "WxH", each 16 to 16384; false for anything else. A number beyond an
// int's range is refused too, never wrapped into range.
bool ParseScreenSize(const char* text, QSize* size) {
    const char* end = text + std::strlen(text);
    int w = 0, h = 0;
    const auto [wEnd, wError] = std::from_chars(text, end, w);
    if (wError != std::errc() || wEnd == end || *wEnd != 'x') return false;
    const auto [hEnd, hError] = std::from_chars(wEnd + 1, end, h);
    if (hError != std::errc() || hEnd != end) return false;
    if (w < 16 || h < 16 || w > 16384 || h > 16384) return false;
    *size = QSize(w, h);
    return true;
}

}  // namespace

QSize HandheldScreenSize() {
    static const QSize size = [] {
        QSize parsed(240, 320);
        const char* v = std::getenv("QUORVELA_SCREEN");
        if (v != nullptr && *v != '\0' && !ParseScreenSize(v, &parsed)) {
            std::fprintf(stderr, "%s: QUORVELA_SCREEN=%s is not WIDTHxHEIGHT (16 to 16384); using 240x320\n",
                         AfxGetProcessName(), v);
        }
        return parsed;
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
