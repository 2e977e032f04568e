// Modal dialogs built from the binary dialog templates of the resources,
// shown as on a portrait handheld: the caption bar with its "ok" button on
// top, the template's client area below.
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

#include "classlib/afx_impl.h"

// Shared by EndDialog and DoModal only while a modal run lasts; the result stays -1 until
// EndDialog sets it.
struct CDialog::ModalState {
    bool m_ended = false;
    int m_result = -1;
};

namespace {

// The ordinals that dialog templates use for the button, edit and static classes.
constexpr WORD kClassButton = 0x0080;
constexpr WORD kClassEdit = 0x0081;
constexpr WORD kClassStatic = 0x0082;

enum class ControlKind { Button, Edit, Static, Unknown };

// Folds only ASCII A to Z. It is true only when both strings end together: "Button" matches
// "button", "buttons" does not.
bool EqualsIgnoringCase(const std::u16string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char16_t x = a[i];
        char16_t y = static_cast<unsigned char>(b[i]);
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// A class given by ordinal or by name leads to the same kind; any other class is Unknown, which
// DoModal refuses before building anything.
ControlKind KindOf(const res::ResId& windowClass) {
    if (!windowClass.isString) {
        switch (windowClass.ordinal) {
        case kClassButton: return ControlKind::Button;
        case kClassEdit: return ControlKind::Edit;
        case kClassStatic: return ControlKind::Static;
        default: return ControlKind::Unknown;
        }
    }
    if (EqualsIgnoringCase(windowClass.name, "button")) return ControlKind::Button;
    if (EqualsIgnoringCase(windowClass.name, "edit")) return ControlKind::Edit;
    if (EqualsIgnoringCase(windowClass.name, "static")) return ControlKind::Static;
    return ControlKind::Unknown;
}

// The dialog's top-level window.
class DialogWidget : public QDialog {
public:
    DialogWidget(QWidget* parent, CDialog* owner) : QDialog(parent), m_owner(owner) {}

    QWidget* m_bar = nullptr;
    QWidget* m_client = nullptr;

protected:
    void reject() override {
        // Escape and the window's close: IDCANCEL through the message map;
        // the window stays when the handler does not end the dialog.
        m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }

    // The bar takes its hinted height and the client area gets the rest, never below 0. With a
    // 320x240 window and a 26-pixel bar, the client is 320x214, and WM_SIZE carries that client
    // size, not the window's.
    void resizeEvent(QResizeEvent* event) override {
        QDialog::resizeEvent(event);
        const int barHeight = m_bar != nullptr ? m_bar->sizeHint().height() : 0;
        if (m_bar != nullptr) m_bar->setGeometry(0, 0, width(), barHeight);
        m_client->setGeometry(0, barHeight, width(), std::max(0, height() - barHeight));
        m_owner->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(m_client->width(), m_client->height()));
    }

private:
    CDialog* m_owner;
};

// The bar's label is kept in the record as m_captionLabel. The "ok" button exists only with
// WS_EX_CAPTIONOKBTN and sends IDOK through the message map. It takes no focus and is never
// default, so it stays out of the tab chain and Enter goes to the template's default button.
QWidget* CreateCaptionBar(DialogWidget* dialog, HWND hDlg, CDialog* owner, const res::DialogTemplate& t) {
    auto* bar = new QWidget(dialog);
    bar->setObjectName("captionBar");
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, QColor(0x10, 0x3c, 0x8c));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Button, QColor(0x10, 0x3c, 0x8c));
    bar->setPalette(palette);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 3, 3, 3);
    auto* caption = new QLabel(QString::fromStdU16String(t.caption), bar);
    caption->setObjectName("captionText");
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    caption->setMinimumHeight(20);
    layout->addWidget(caption, 1);
    hDlg->m_captionLabel = caption;
    if ((t.exStyle & WS_EX_CAPTIONOKBTN) != 0) {
        auto* ok = new QPushButton(QStringLiteral("ok"), bar);
        ok->setObjectName("captionOkButton");
        ok->setAutoDefault(false);
        ok->setDefault(false);
        ok->setFocusPolicy(Qt::NoFocus);
        ok->setFont(bold);
        ok->setFixedWidth(std::max(28, QFontMetrics(bold).horizontalAdvance("ok") + 14));
        QObject::connect(ok, &QPushButton::clicked, dialog,
                         [owner] { owner->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
        layout->addWidget(ok);
    }
    return bar;
}

// One control of the template, or nullptr for a class this library does not know.
QWidget* CreateControl(const res::DialogItem& item, QWidget* client, HWND hDlg, CDialog* owner) {
    const DWORD style = item.style;
    const QString text = item.text.isString ? QString::fromStdU16String(item.text.name) : QString();
    // The id is read as signed 16 bits, so IDC_STATIC stored as 0xFFFF comes back as -1, while
    // 1000 stays 1000.
    const int id = static_cast<int>(static_cast<short>(static_cast<WORD>(item.id)));
    const bool tabStop = (style & WS_TABSTOP) != 0;
    QWidget* w = nullptr;
    switch (KindOf(item.windowClass)) {
    case ControlKind::Button: {
        auto* button = new QPushButton(text, client);
        // Only a default push button answers Enter; a focused push button
        // does not become one.
        button->setAutoDefault(false);
        button->setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        button->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        QObject::connect(button, &QPushButton::clicked, client, [owner, id] {
            owner->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
        });
        w = button;
        break;
    }
    case ControlKind::Edit: {
        // One line; QLineEdit scrolls horizontally as text is typed (ES_AUTOHSCROLL).
        auto* edit = new QLineEdit(text, client);
        edit->setFrame((style & WS_BORDER) != 0);
        edit->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        w = edit;
        break;
    }
    case ControlKind::Static: {
        auto* label = new QLabel(text, client);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        label->setFocusPolicy(Qt::NoFocus);
        if ((style & WS_BORDER) != 0) label->setFrameShape(QFrame::Box);
        // The label gets its box before FitLabelText because the fit is measured against that box;
        // the shared setGeometry below sets the same rectangle again.
        label->setGeometry(afx::DialogUnitsToPixels(hDlg, item.x, item.y, item.cx, item.cy));
        afx::FitLabelText(label);
        w = label;
        break;
    }
    case ControlKind::Unknown:
        return nullptr;
    }
    w->setGeometry(afx::DialogUnitsToPixels(hDlg, item.x, item.y, item.cx, item.cy));
    w->setEnabled((style & WS_DISABLED) == 0);
    w->setHidden((style & WS_VISIBLE) == 0);
    // Each control gets a child record under the dialog with its id, so GetDlgItem can find it.
    afx::CreateWindowRecord(w, hDlg, id);
    return w;
}

}  // namespace

// --- CDialog ---------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_WM_SIZE()
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() {
    // Destroys only a window that is still live and still attached to this object.
    if (afx::IsWindow(m_hWnd) && m_hWnd->m_permanent == this) DestroyWindow();
}

INT_PTR CDialog::DoModal() {
    // Refuses a dialog whose window already exists or a process with no Qt application, and
    // returns -1 without building anything.
    if (afx::IsWindow(m_hWnd) || QApplication::instance() == nullptr) return -1;
    const std::optional<res::DialogTemplate> t = afx::LoadDialogTemplate(AfxGetResourceHandle(), m_nIDTemplate);
    if (!t) {
        afx::Trace("dialog template not found or unreadable");
        return -1;
    }
    // Every item is checked before any widget exists, so an unknown class fails with nothing to
    // undo, and CreateControl never returns nullptr in the loop below.
    for (const res::DialogItem& item : t->items) {
        if (KindOf(item.windowClass) == ControlKind::Unknown) {
            afx::Trace("dialog template names a control class this library does not have");
            return -1;
        }
    }

    QWidget* parent = nullptr;
    // Owned by the top-level window of a different, live parent; otherwise the dialog has no
    // owner.
    if (m_pParentWnd != nullptr && m_pParentWnd != this && afx::IsWindow(m_pParentWnd->m_hWnd) && m_pParentWnd->m_hWnd->m_widget)
        parent = m_pParentWnd->m_hWnd->m_widget->window();

    auto* widget = new DialogWidget(parent, this);
    widget->setWindowTitle(QString::fromStdU16String(t->caption));
    HWND hDlg = afx::CreateWindowRecord(widget, NULL, 0);
    // Attaching this object lets the message paths and the destructor find it from the handle.
    hDlg->m_permanent = this;
    m_hWnd = hDlg;
    // EndDialog does nothing unless this state exists, which is only during DoModal.
    m_modal = std::make_unique<ModalState>();

    const QFont font = afx::TemplateFont(*t);
    widget->setFont(font);
    const QFontMetrics metrics(font);
    // Base units come from the template's font and are kept at least 1 pixel.
    hDlg->m_baseUnitX = std::max(1, metrics.averageCharWidth());
    hDlg->m_baseUnitY = std::max(1, metrics.height());

    // Both bits of WS_CAPTION are required; WS_BORDER alone gives no bar.
    if ((t->style & WS_CAPTION) == WS_CAPTION) widget->m_bar = CreateCaptionBar(widget, hDlg, this, *t);
    widget->m_client = new QWidget(widget);
    widget->m_client->setObjectName("clientArea");
    hDlg->m_client = widget->m_client;

    // Template order is creation order, and so the tab order.
    QWidget* previous = nullptr;
    for (const res::DialogItem& item : t->items) {
        QWidget* control = CreateControl(item, widget->m_client, hDlg, this);
        // Only focusable controls are chained, so a label between two edits does not break the tab
        // order.
        if (control->focusPolicy() != Qt::NoFocus) {
            if (previous != nullptr) QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
    // The client area gets the template's size in dialog units, converted through the base units
    // set above.
    const QSize clientSize = afx::DialogUnitsToPixels(hDlg, 0, 0, t->cx, t->cy).size();
    widget->m_client->resize(clientSize);

    // Runs before the window is shown. The default copies members into controls, and a handler
    // that calls EndDialog here keeps the window from ever showing.
    OnInitDialog();

    if (!m_modal->m_ended) {
        if (afx::FullScreenPlatform()) {
            widget->setWindowState(Qt::WindowFullScreen);
        } else {
            widget->resize(afx::HandheldScreenSize());
        }
        widget->show();
        afx::Trace("dialog shown");
        // An environment hook ends the dialog with IDOK through the message map, as the caption's
        // "ok" would.
        afx::ArmShownHook(widget, [this] { SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
        // Checked again because what has run since the show may already have ended the dialog.
        // exec returns when EndDialog calls done.
        if (!m_modal->m_ended) widget->exec();
    }

    // The answer is what EndDialog recorded, not what exec returned.
    const int result = m_modal->m_result;
    // The window goes on every path out of here, so a later DoModal passes the live-window check
    // at the top.
    DestroyWindow();
    m_modal.reset();
    return result;
}

BOOL CDialog::OnInitDialog() { return UpdateData(FALSE); }

void CDialog::OnOK() {
    // A failed save leaves the dialog open.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int nResult) {
    if (!m_modal) return;
    m_modal->m_ended = true;
    m_modal->m_result = nResult;
    // done only stops exec; the Qt result code it carries is ignored because DoModal reads
    // m_result.
    if (afx::IsWindow(m_hWnd) && m_hWnd->m_widget) static_cast<QDialog*>(m_hWnd->m_widget.data())->done(QDialog::Rejected);
}

void CDialog::OnSize(UINT, int, int) {
    // Every resize of the dialog arrives here through the WM_SIZE that resizeEvent sends, but
    // nothing moves unless relayout was switched on with AfxEnableDRA.
    if (!AfxIsDRAEnabled()) return;
    DRA::RelayoutDialog(AfxGetResourceHandle(), m_hWnd, m_nIDTemplate);
}
