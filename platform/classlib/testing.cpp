// Test seams: scripted modal runs, the user's actions by control id, the
// widgets behind windows, and the relayout switch, display mode and calls.
#include <QLineEdit>
#include <QPushButton>

#include "classlib/afx_impl.h"
#include "classlib/classlib_testing.h"

namespace {
// Set by AfxSetModalScript and handed over by TakeModalScript, so one script serves one modal run
// only.
std::function<void(CDialog&)> g_modalScript;

// Looks only among the dialog's direct children. Null when the dialog's handle is not live or no
// child has that id.
QWidget* ControlWidget(CWnd& dialog, int controlId) {
    HWND h = afx::ChildById(dialog.m_hWnd, controlId);
    return h != NULL ? h->widget.data() : nullptr;
}
}  // namespace

// The moved-from function is cleared explicitly. A moved-from std::function is in an unspecified
// state, so without this the next call could hand the same script out again.
bool afx::TakeModalScript(std::function<void(CDialog&)>* script) {
    if (!g_modalScript) return false;
    *script = std::move(g_modalScript);
    g_modalScript = nullptr;
    return true;
}

void AfxSetModalScript(std::function<void(CDialog& dialog)> script) { g_modalScript = std::move(script); }

// Nothing happens when the control is not a push button.
void AfxClickButton(CWnd& dialog, int controlId) {
    if (auto* button = qobject_cast<QPushButton*>(ControlWidget(dialog, controlId))) button->click();
}

// Selecting all before inserting makes the new text replace the old, so the edit ends up holding
// exactly `text`.
void AfxTypeText(CWnd& dialog, int controlId, LPCTSTR text) {
    if (auto* edit = qobject_cast<QLineEdit*>(ControlWidget(dialog, controlId))) {
        edit->setFocus();
        edit->selectAll();
        edit->insert(afx::ToQString(text));
    }
}

// Reads through GetDlgItem and GetWindowText, the same path the dialog code uses. Empty when no
// control has that id.
std::u16string AfxControlText(CWnd& dialog, int controlId) {
    CWnd* control = dialog.GetDlgItem(controlId);
    if (control == nullptr) return {};
    CString text;
    control->GetWindowText(text);
    return text.str();
}

QWidget* AfxWidgetOf(CWnd& window) { return afx::IsWindow(window.m_hWnd) ? window.m_hWnd->widget.data() : nullptr; }

QWidget* AfxControlWidget(CWnd& dialog, int controlId) { return ControlWidget(dialog, controlId); }
