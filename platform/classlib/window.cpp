// Windows: the records behind the handles, and CWnd over them.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <unordered_set>

#include "classlib/afx_impl.h"

// --- handles ---------------------------------------------------------------

namespace afx {

namespace {
// Holds every handle that has been made and not yet destroyed. IsWindow checks a handle against
// this set, so a deleted record is never reached through IsWindow.
std::unordered_set<HWND>& LiveWindows() {
    static std::unordered_set<HWND> live;
    return live;
}
}  // namespace

bool IsWindow(HWND hWnd) { return hWnd != NULL && LiveWindows().count(hWnd) != 0; }

// The parent link is stored as given. The record is added to the parent's children only when the
// parent is live.
HWND CreateWindowRecord(QWidget* widget, HWND parent, int id) {
    HWND h = new HWND__;
    h->m_widget = widget;
    h->m_parent = parent;
    h->m_id = id;
    LiveWindows().insert(h);
    if (IsWindow(parent)) parent->m_children.push_back(h);
    return h;
}

// Children go first, and each one removes itself from the parent's list. Iterating over a copy
// keeps that removal from invalidating the loop.
void DestroyWindowRecord(HWND hWnd) {
    if (!IsWindow(hWnd)) return;
    for (HWND child : std::vector<HWND>(hWnd->m_children)) DestroyWindowRecord(child);
    if (IsWindow(hWnd->m_parent)) {
        auto& siblings = hWnd->m_parent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), hWnd), siblings.end());
    }
    // From here on IsWindow is false for this handle, so the cleanup below cannot reach it again
    // through a lookup.
    LiveWindows().erase(hWnd);
    // The objects that named this window no longer do, and the application
    // no longer has a main window that is gone.
    if (hWnd->m_permanent != nullptr) {
        CWinApp* app = AfxGetApp();
        if (app != nullptr && app->m_pMainWnd == hWnd->m_permanent) app->m_pMainWnd = nullptr;
        hWnd->m_permanent->m_hWnd = NULL;
    }
    if (hWnd->m_temporary) hWnd->m_temporary->m_hWnd = NULL;
    // Only a record without a parent deletes its widget. The child widgets go with it, and their
    // own records were already removed above without deleting anything.
    if (hWnd->m_parent == NULL && hWnd->m_widget) delete hWnd->m_widget.data();  // takes the child widgets along
    delete hWnd;
}

// Returns the object attached by Attach when there is one. Otherwise it makes a temporary CWnd
// owned by the record on first use, so repeated calls return the same pointer until the window is
// destroyed.
CWnd* ObjectOf(HWND hWnd) {
    if (!IsWindow(hWnd)) return nullptr;
    if (hWnd->m_permanent != nullptr) return hWnd->m_permanent;
    if (!hWnd->m_temporary) {
        hWnd->m_temporary = std::make_unique<CWnd>();
        hWnd->m_temporary->m_hWnd = hWnd;
    }
    return hWnd->m_temporary.get();
}

// Walks every live handle, so the cost grows with the number of windows. Null for a null widget or
// for one without a record.
HWND WindowOfWidget(const QWidget* widget) {
    if (widget == nullptr) return NULL;
    for (HWND h : LiveWindows()) {
        if (h->m_widget == widget) return h;
    }
    return NULL;
}

// Searches direct children only. When ids repeat, the first child listed wins.
HWND ChildById(HWND parent, int id) {
    if (!IsWindow(parent)) return NULL;
    for (HWND child : parent->m_children) {
        if (child->m_id == id) return child;
    }
    return NULL;
}

// Returns the top-level window of the main window's widget, not the widget itself.
QWidget* MainWindow() {
    CWinApp* app = AfxGetApp();
    if (app == nullptr || app->m_pMainWnd == nullptr || !IsWindow(app->m_pMainWnd->m_hWnd)) return nullptr;
    QWidget* widget = app->m_pMainWnd->m_hWnd->m_widget;
    return widget != nullptr ? widget->window() : nullptr;
}

// Without a main window, falls back to the active modal widget, which may be null.
QWidget* FrontWindow() {
    if (QWidget* main = MainWindow()) return main;
    return QApplication::activeModalWidget();
}

}  // namespace afx

// --- CWnd ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

// Releases the record only when this object is its permanent owner. A temporary object is owned by
// its record and leaves it alone.
CWnd::~CWnd() {
    if (afx::IsWindow(m_hWnd) && m_hWnd->m_permanent == this) m_hWnd->m_permanent = nullptr;
    m_hWnd = NULL;
    // The application must never keep naming an object that is gone.
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
}

// The text source depends on the widget type: an edit's, button's or label's text, and the window
// title for anything else.
void CWnd::GetWindowText(CString& rString) const {
    rString.Empty();
    if (!afx::IsWindow(m_hWnd) || !m_hWnd->m_widget) return;
    QWidget* w = m_hWnd->m_widget;
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        text = edit->text();
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        text = button->text();
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        text = label->text();
    } else {
        text = w->windowTitle();
    }
    rString = afx::FromQString(text).c_str();
}

int CWnd::GetWindowTextLength() const {
    CString text;
    GetWindowText(text);
    return text.GetLength();
}

void CWnd::SetWindowText(LPCTSTR lpszString) {
    if (!afx::IsWindow(m_hWnd) || !m_hWnd->m_widget) return;
    const QString text = afx::ToQString(lpszString);
    QWidget* w = m_hWnd->m_widget;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(text);
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
        // After a label's text changes, the label is fitted to the new text.
        afx::FitLabelText(label);
    } else {
        w->setWindowTitle(text);
        // Keeps the caption label, when there is one, showing the same text as the title.
        if (m_hWnd->m_captionLabel != nullptr) m_hWnd->m_captionLabel->setText(text);
    }
}

// Goes through SendMessage, so OnWndMsg's WM_SETICON handling applies. Returns the icon that was
// in that slot before.
HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

HICON CWnd::GetIcon(BOOL bBigIcon) const {
    if (!afx::IsWindow(m_hWnd)) return NULL;
    return bBigIcon ? m_hWnd->m_bigIcon : m_hWnd->m_smallIcon;
}

CWnd* CWnd::GetDlgItem(int nID) const { return afx::ObjectOf(afx::ChildById(m_hWnd, nID)); }

int CWnd::GetDlgCtrlID() const { return afx::IsWindow(m_hWnd) ? m_hWnd->m_id : 0; }

// Fails when this object already has a handle, when the handle is not live, or when another object
// already owns it.
BOOL CWnd::Attach(HWND hWndNew) {
    if (m_hWnd != NULL || !afx::IsWindow(hWndNew) || hWndNew->m_permanent != nullptr) return FALSE;
    hWndNew->m_permanent = this;
    m_hWnd = hWndNew;
    return TRUE;
}

// Returns the old handle even when it is no longer live. Ownership is cleared only when this
// object holds it.
HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (afx::IsWindow(h) && h->m_permanent == this) h->m_permanent = nullptr;
    m_hWnd = NULL;
    return h;
}

CWnd* CWnd::FromHandle(HWND hWnd) { return afx::ObjectOf(hWnd); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    OnWndMsg(message, wParam, lParam, &result);
    return result;
}

// Only entries with the size signature are dispatched from the map. lParam's low and high words
// are read as signed shorts, so 0x00F00140 arrives as cx 320, cy 240.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    *pResult = 0;
    switch (message) {
    case WM_COMMAND:
        return OnCommand(wParam, lParam);
    case WM_SETICON: {
        if (!afx::IsWindow(m_hWnd)) return FALSE;
        HICON icon = reinterpret_cast<HICON>(lParam);
        // ICON_BIG picks the big slot, and any other value picks the small one.
        HICON& slot = wParam == ICON_BIG ? m_hWnd->m_bigIcon : m_hWnd->m_smallIcon;
        *pResult = reinterpret_cast<LRESULT>(slot);
        const auto before = afx::ShownIcons(m_hWnd->m_bigIcon, m_hWnd->m_smallIcon);
        slot = icon;
        // The usual call sets one icon as big and then as small: the second
        // shows nothing new, so the window's icon is not made again.
        if (m_hWnd->m_widget && afx::ShownIcons(m_hWnd->m_bigIcon, m_hWnd->m_smallIcon) != before)
            m_hWnd->m_widget->setWindowIcon(afx::IconOf(m_hWnd->m_bigIcon, m_hWnd->m_smallIcon));
        return TRUE;
    }
    default:
        break;
    }
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message, 0, 0);
    if (e == nullptr) return FALSE;
    if (e->nSig == AfxSig_vwii && e->pfnSize != nullptr) {
        (this->*(e->pfnSize))(static_cast<UINT>(wParam), static_cast<short>(LOWORD(static_cast<UINT_PTR>(lParam))),
                              static_cast<short>(HIWORD(static_cast<UINT_PTR>(lParam))));
        return TRUE;
    }
    return FALSE;
}

// The low word of wParam is the command id and the high word is the notification code.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam), HIWORD(wParam)); }

// Destroys the record and all its children. A permanent owner's m_hWnd becomes null through
// DestroyWindowRecord.
BOOL CWnd::DestroyWindow() {
    if (!afx::IsWindow(m_hWnd)) return FALSE;
    afx::DestroyWindowRecord(m_hWnd);
    return TRUE;
}

// TRUE whenever the window is live; nothing reported by DoDataExchange changes the result.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    if (!afx::IsWindow(m_hWnd)) return FALSE;
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

// Attaches only an object that has no handle yet, so calling this again on every exchange keeps
// the first attachment.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    if (pDX == nullptr || pDX->m_pDlgWnd == nullptr || rControl.m_hWnd != NULL) return;
    HWND control = afx::ChildById(pDX->m_pDlgWnd->m_hWnd, nIDC);
    if (control == NULL) {
        afx::Trace("DDX_Control: no control with that id");
        return;
    }
    rControl.Attach(control);
}
