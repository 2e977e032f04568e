// Message boxes: the application's DoMessageBox and AfxMessageBox, shown as
// a modal Qt message box over the main window.
#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include "classlib/afx_impl.h"

namespace {

int ShowMessageBox(LPCTSTR text, UINT type, LPCTSTR caption) {
    // Without an application object, "caption: text" is written to standard error and 0 is
    // returned.
    if (QApplication::instance() == nullptr) {
        // Nowhere to show it: at least the text is not lost.
        std::fprintf(stderr, "%s: %s\n", qPrintable(afx::ToQString(caption)), qPrintable(afx::ToQString(text)));
        return 0;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Only the icon bits are compared; any other value leaves the box without an icon.
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    case MB_ICONASTERISK: icon = QMessageBox::Information; break;
    default: break;
    }
    QMessageBox::StandardButtons buttons;
    // Any button set not listed here, MB_OK included, gives a single Ok button.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MB_ABORTRETRYIGNORE: buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
    case MB_YESNOCANCEL: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case MB_RETRYCANCEL: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
    default: buttons = QMessageBox::Ok; break;
    }
    QMessageBox box(icon, afx::ToQString(caption), afx::ToQString(text), buttons, afx::FrontWindow());
    // Any result that is not one of these buttons, such as the box being closed, is reported as
    // IDCANCEL.
    switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
    }
}

}  // namespace

// The help id is ignored. A box given no icon gets the exclamation icon, and the caption is the
// application name, or empty when there is none.
int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT) {
    if ((nType & MB_ICONMASK) == 0) nType |= MB_ICONEXCLAMATION;
    return ShowMessageBox(lpszPrompt, nType, m_pszAppName != NULL ? m_pszAppName : u"");
}

// When an application object exists, the call goes through its DoMessageBox, so any override
// applies. Otherwise the same exclamation default is used, with an empty caption.
int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp) {
    if (CWinApp* app = AfxGetApp()) return app->DoMessageBox(lpszText, nType, nIDHelp);
    if ((nType & MB_ICONMASK) == 0) nType |= MB_ICONEXCLAMATION;
    return ShowMessageBox(lpszText, nType, u"");
}
