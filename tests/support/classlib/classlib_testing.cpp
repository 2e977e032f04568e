// The class library driven in place of a person. One event filter on the
// GUI application object sees every window as it is shown: a message box
// goes to the hook, a dialog's window gets the modal script. Both act on
// the next turn of the window's own modal loop, since ending a dialog while
// show() runs would not end its exec().
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "classlib/afx_impl.h"
#include "classlib_testing.h"

namespace {

MessageBoxHook g_messageBoxHook;
std::function<void(CDialog&)> g_modalScript;

// The type a box shows: its buttons and its icon.
UINT TypeShown(const QMessageBox& box) {
    using B = QMessageBox;
    const QMessageBox::StandardButtons buttons = box.standardButtons();
    UINT type = MB_OK;
    if (buttons == (B::Ok | B::Cancel)) {
        type = MB_OKCANCEL;
    } else if (buttons == (B::Abort | B::Retry | B::Ignore)) {
        type = MB_ABORTRETRYIGNORE;
    } else if (buttons == (B::Yes | B::No | B::Cancel)) {
        type = MB_YESNOCANCEL;
    } else if (buttons == (B::Yes | B::No)) {
        type = MB_YESNO;
    } else if (buttons == (B::Retry | B::Cancel)) {
        type = MB_RETRYCANCEL;
    }
    switch (box.icon()) {
    case B::Critical: return type | MB_ICONHAND;
    case B::Question: return type | MB_ICONQUESTION;
    case B::Warning: return type | MB_ICONEXCLAMATION;
    case B::Information: return type | MB_ICONASTERISK;
    default: return type;
    }
}

QMessageBox::StandardButton ButtonOf(int answer) {
    switch (answer) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

void AnswerWhenUp(QMessageBox* box) {
    QTimer::singleShot(0, box, [box] {
        if (!g_messageBoxHook) return;  // cleared meanwhile: a person answers
        const std::u16string text = box->text().toStdU16String();
        const std::u16string caption = box->windowTitle().toStdU16String();
        box->done(ButtonOf(g_messageBoxHook(text.c_str(), TypeShown(*box), caption.c_str())));
    });
}

void ScriptWhenUp(QWidget* window) {
    HWND hWnd = afx::WindowOfWidget(window);
    auto* dialog = hWnd != NULL ? dynamic_cast<CDialog*>(hWnd->m_permanent) : nullptr;
    if (dialog == nullptr) return;
    std::function<void(CDialog&)> script = std::move(g_modalScript);
    g_modalScript = nullptr;
    QTimer::singleShot(0, window, [dialog, script = std::move(script)] { script(*dialog); });
}

class ShownWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || event->spontaneous()) return false;
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            if (g_messageBoxHook) AnswerWhenUp(box);
        } else if (auto* widget = qobject_cast<QWidget*>(watched); widget != nullptr && widget->isWindow()) {
            if (g_modalScript) ScriptWhenUp(widget);
        }
        return false;
    }
};

QPointer<ShownWatcher> g_watcher;
QtMessageHandler g_nextMessageHandler = nullptr;

// The offscreen platform says this for every box it lays out.
void QuietMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message == QLatin1String("This plugin does not support propagateSizeHints()")) return;
    g_nextMessageHandler(type, context, message);
}

void InstallWatcher() {
    if (g_watcher != nullptr || QCoreApplication::instance() == nullptr) return;
    g_watcher = new ShownWatcher(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(g_watcher);
    if (g_nextMessageHandler == nullptr) g_nextMessageHandler = qInstallMessageHandler(QuietMessageHandler);
}

// Watches the GUI application object there is, and each one made later.
void Watch() {
    static const bool registered = [] {
        qAddPreRoutine(InstallWatcher);
        return true;
    }();
    (void)registered;
    InstallWatcher();
}

QWidget* ControlWidget(CWnd& dialog, int controlId) {
    HWND h = afx::ChildById(dialog.m_hWnd, controlId);
    return h != NULL ? h->m_widget.data() : nullptr;
}

}  // namespace

void AfxSetMessageBoxHook(MessageBoxHook hook) {
    g_messageBoxHook = std::move(hook);
    if (g_messageBoxHook) Watch();
}

void AfxSetModalScript(std::function<void(CDialog& dialog)> script) {
    g_modalScript = std::move(script);
    if (g_modalScript) Watch();
}

void AfxClickButton(CWnd& dialog, int controlId) {
    if (auto* button = qobject_cast<QPushButton*>(ControlWidget(dialog, controlId))) button->click();
}

void AfxTypeText(CWnd& dialog, int controlId, LPCTSTR text) {
    if (auto* edit = qobject_cast<QLineEdit*>(ControlWidget(dialog, controlId))) {
        edit->setFocus();
        edit->selectAll();
        edit->insert(afx::ToQString(text));
    }
}

std::u16string AfxControlText(CWnd& dialog, int controlId) {
    CWnd* control = dialog.GetDlgItem(controlId);
    if (control == nullptr) return {};
    CString text;
    control->GetWindowText(text);
    return text.str();
}

QWidget* AfxWidgetOf(CWnd& window) { return afx::IsWindow(window.m_hWnd) ? window.m_hWnd->m_widget.data() : nullptr; }

QWidget* AfxControlWidget(CWnd& dialog, int controlId) { return ControlWidget(dialog, controlId); }
