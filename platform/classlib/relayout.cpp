// Resolution-aware relayout: the switch, the screen's shape, and laying a
// live dialog's controls out again from another template.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

#include "classlib/afx_impl.h"

namespace {
bool g_draEnabled = false;
}  // namespace

void AfxEnableDRA(BOOL bEnable) { g_draEnabled = bEnable != FALSE; }

BOOL AfxIsDRAEnabled() { return g_draEnabled ? TRUE : FALSE; }

namespace DRA {

// The handheld's screen is the dialog's window (it fills the screen there),
// so the shape is the shown main window's; without one, the screen's own
// (240 x 320 unless QUORVELA_SCREEN says otherwise).
DisplayMode GetDisplayMode() {
    QSize size = afx::HandheldScreenSize();
    if (QWidget* main = afx::MainWindow(); main != nullptr && main->isVisible()) {
        size = main->size();
    } else if (afx::FullScreenPlatform() && QGuiApplication::primaryScreen() != nullptr) {
        size = QGuiApplication::primaryScreen()->size();
    }
    if (size.height() > size.width()) return Portrait;
    if (size.height() < size.width()) return Landscape;
    return Square;
}

BOOL RelayoutDialog(HINSTANCE hInst, HWND hDlg, LPCWSTR iddTemplate) {
    if (!afx::IsWindow(hDlg)) return FALSE;
    const std::optional<res::DialogTemplate> t = afx::LoadDialogTemplate(hInst, iddTemplate);
    if (!t) return FALSE;
    // Ids may repeat (the labels' -1): the n-th control of an id takes the
    // n-th item of that id.
    std::vector<std::pair<int, int>> seen;  // id, how many controls of it so far
    for (HWND child : hDlg->m_children) {
        int nth = 0;
        auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& p) { return p.first == child->m_id; });
        if (it == seen.end()) {
            seen.emplace_back(child->m_id, 1);
        } else {
            nth = it->second++;
        }
        int count = 0;
        for (const res::DialogItem& item : t->items) {
            const int itemId = static_cast<int>(static_cast<short>(static_cast<WORD>(item.id)));
            if (itemId != child->m_id) continue;
            if (count++ != nth) continue;
            if (child->m_widget) child->m_widget->setGeometry(afx::DialogUnitsToPixels(hDlg, item.x, item.y, item.cx, item.cy));
            break;
        }
    }
    return TRUE;
}

BOOL RelayoutDialog(HINSTANCE hInst, HWND hDlg, UINT iddTemplate) {
    return RelayoutDialog(hInst, hDlg, MAKEINTRESOURCE(iddTemplate));
}

}  // namespace DRA
