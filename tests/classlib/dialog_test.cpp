// Modal dialogs built from the test templates, with real Qt widgets on the
// offscreen platform.
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "classlib/afxwin.h"
#include "classlib_testing.h"
#include "probe_ids.h"

namespace {

// Runs `body` inside the modal loop of `dialog` and returns DoModal's result.
INT_PTR RunModal(CDialog& dialog, std::function<void(CDialog&)> body) {
    // The script must be set before DoModal, which runs it inside its loop. Clearing it afterwards
    // keeps it from reaching a later dialog.
    AfxSetModalScript(std::move(body));
    const INT_PTR result = dialog.DoModal();
    AfxSetModalScript(nullptr);
    return result;
}

// Rounded integer scaling for dialog units: x is the average character width times units over 4,
// and y is the font height times units over 8. For example, 7 units at a width of 6 give (42 + 2)
// / 4 = 11.
int MulDiv(int a, int b, int c) { return (a * b + c / 2) / c; }

// Finds a widget by object name anywhere under `top`; null when none has that name.
QWidget* Child(QWidget* top, const char* name) { return top->findChild<QWidget*>(name); }

// A dialog that records what the framework does to it: the direction of each data exchange, each
// size it is told of, and each button handler run, as text in order.
class CProbeDlg : public CDialog {
public:
    explicit CProbeDlg(UINT id = IDD_PROBE) : CDialog(id) {}

    CEdit m_field;
    std::vector<BOOL> exchanges;  // m_bSaveAndValidate of each exchange
    std::vector<std::pair<int, int>> sizes;
    std::string clicks;

    // Chains to the base, notes the direction, then binds m_field to IDC_FIELD. The tests count
    // these calls to see when exchanges happen.
    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        exchanges.push_back(pDX->m_bSaveAndValidate);
        DDX_Control(pDX, IDC_FIELD, m_field);
    }

protected:
    afx_msg void OnGo() { clicks += "go "; }
    afx_msg void OnDefault() { clicks += "default "; }
    DECLARE_MESSAGE_MAP()
};

// Only these two buttons have handlers, so clicks on any other button leave `clicks` unchanged.
BEGIN_MESSAGE_MAP(CProbeDlg, CDialog)
    ON_BN_CLICKED(IDC_GO, &CProbeDlg::OnGo)
    ON_BN_CLICKED(IDC_DEFAULT, &CProbeDlg::OnDefault)
END_MESSAGE_MAP()

// Takes WM_SIZE itself, as the tool's dialog does.
class CSizingDlg : public CProbeDlg {
protected:
    // Records the client size from each WM_SIZE. Having this entry is what the Relayout tests use
    // to keep CDialog's own size handling from running.
    afx_msg void OnSize(UINT, int cx, int cy) { sizes.emplace_back(cx, cy); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSizingDlg, CProbeDlg)
    ON_WM_SIZE()
END_MESSAGE_MAP()

struct ItemCase {
    int id;
    // The id -1 appears twice, so nth tells the two labels apart in the table. The test pairs
    // items with widgets by position.
    int nth;  // for repeated ids (-1): which of them
    const char* qtClass;
    const char16_t* text;
    // Given in dialog units and converted with MulDiv against the client font before comparing.
    int x, y, cx, cy;  // dialog units
    bool visible, enabled;
    // StrongFocus marks a tab stop, ClickFocus a control without one, and NoFocus a label.
    Qt::FocusPolicy focus;
};

// The template's items in template order. The test depends on this order to pair items with the
// client area's children.
const ItemCase kItems[] = {
    {IDC_GO, 0, "QPushButton", u"Go", 7, 7, 33, 14, true, true, Qt::StrongFocus},
    {IDC_FIELD, 0, "QLineEdit", u"", 50, 31, 40, 14, true, true, Qt::StrongFocus},
    {-1, 0, "QLabel", u"Integer", 21, 33, 25, 8, true, true, Qt::NoFocus},
    {IDC_NAMED_BUTTON, 0, "QPushButton", u"Named", 101, 31, 30, 14, true, true, Qt::StrongFocus},
    {IDC_NAMED_EDIT, 0, "QLineEdit", u"", 50, 52, 40, 14, true, true, Qt::StrongFocus},
    {IDC_HIDDEN, 0, "QLabel", u"Hidden", 7, 100, 40, 8, false, true, Qt::NoFocus},
    {IDC_NO_TAB, 0, "QPushButton", u"NoTab", 101, 52, 30, 14, true, true, Qt::ClickFocus},
    {IDC_DEFAULT, 0, "QPushButton", u"Def", 136, 52, 29, 14, true, true, Qt::StrongFocus},
    {IDC_DISABLED, 0, "QPushButton", u"Off", 136, 73, 29, 14, true, false, Qt::StrongFocus},
    {-1, 1, "QLabel", u"Second", 7, 76, 30, 8, true, true, Qt::NoFocus},
};

TEST(DoModal, BuildsEachItemAsItsWidgetAtItsPlace) {
    CProbeDlg dialog;
    RunModal(dialog, [](CDialog& d) {
        QWidget* top = AfxWidgetOf(d);
        ASSERT_NE(top, nullptr);
        QWidget* client = Child(top, "clientArea");
        ASSERT_NE(client, nullptr);
        const QFontMetrics fm(client->font());
        // The dialog base units from the client font: the average character width and the line
        // height.
        const int bx = fm.averageCharWidth(), by = fm.height();
        // The template's items, in template order, are the client area's children.
        std::vector<QWidget*> children;
        for (QObject* o : client->children())
            if (auto* w = qobject_cast<QWidget*>(o)) children.push_back(w);
        // An extra or missing widget would shift every pairing, so the count is checked first.
        ASSERT_EQ(children.size(), std::size(kItems));
        for (std::size_t i = 0; i < std::size(kItems); ++i) {
            const ItemCase& c = kItems[i];
            SCOPED_TRACE(testing::Message() << "item " << i << " id " << c.id);
            QWidget* w = children[i];
            if (c.id != -1) {
                // Labels with id -1 cannot be looked up by id, so only real ids are checked
                // against the lookup.
                EXPECT_EQ(AfxControlWidget(d, c.id), w);
            }
            EXPECT_STREQ(w->metaObject()->className(), c.qtClass);
            // For example, with bx 6 and by 16, Go at 7, 7, 33, 14 becomes the rectangle 11, 14,
            // 50, 28.
            EXPECT_EQ(w->geometry(), QRect(MulDiv(c.x, bx, 4), MulDiv(c.y, by, 8), MulDiv(c.cx, bx, 4), MulDiv(c.cy, by, 8)));
            // isVisibleTo(top) depends on the item's own visibility style, not on whether the
            // dialog is on screen yet.
            EXPECT_EQ(w->isVisibleTo(top), c.visible);
            EXPECT_EQ(w->isEnabled(), c.enabled);
            EXPECT_EQ(w->focusPolicy(), c.focus);
            QString text;
            if (auto* b = qobject_cast<QPushButton*>(w)) text = b->text();
            if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
            if (auto* l = qobject_cast<QLabel*>(w)) {
                text = l->text();
                // Laid out for a narrower font: the text still fits its box.
                EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(text), l->contentsRect().width());
            }
            EXPECT_EQ(text.toStdU16String(), std::u16string(c.text));
        }
        // WS_BORDER: the field has a frame, the named edit (no border) none.
        EXPECT_TRUE(qobject_cast<QLineEdit*>(AfxControlWidget(d, IDC_FIELD))->hasFrame());
        EXPECT_FALSE(qobject_cast<QLineEdit*>(AfxControlWidget(d, IDC_NAMED_EDIT))->hasFrame());
        d.EndDialog(IDOK);
    });
}

TEST(DoModal, CaptionBarOnTopAndTheHandheldsWindowSize) {
    CProbeDlg dialog;
    RunModal(dialog, [](CDialog& d) {
        QWidget* top = AfxWidgetOf(d);
        QWidget* bar = Child(top, "captionBar");
        QWidget* client = Child(top, "clientArea");
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(client, nullptr);
        // The top window takes the handheld's 240 by 320 size. The caption bar spans its top and
        // the client area fills the rest.
        EXPECT_EQ(top->size(), QSize(240, 320));
        EXPECT_EQ(bar->geometry().topLeft(), QPoint(0, 0));
        EXPECT_EQ(bar->width(), top->width());
        EXPECT_EQ(client->y(), bar->height());
        EXPECT_EQ(client->height(), top->height() - bar->height());
        auto* caption = qobject_cast<QLabel*>(Child(top, "captionText"));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), QStringLiteral("probe"));
        EXPECT_EQ(top->windowTitle(), QStringLiteral("probe"));
        auto* ok = qobject_cast<QPushButton*>(Child(top, "captionOkButton"));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), QStringLiteral("ok"));
        EXPECT_GE(ok->geometry().right(), bar->width() - 8);  // at the right end
        // The template's client area fits the handheld's width, so nothing is cut off.
        const QFontMetrics fm(client->font());
        EXPECT_LE(MulDiv(172, fm.averageCharWidth(), 4), client->width());
        EXPECT_LE(MulDiv(129, fm.height(), 8), client->height());
        // Window text of the dialog is its caption.
        CString text;
        // GetWindowText reads the caption, and SetWindowText updates the caption label.
        d.GetWindowText(text);
        EXPECT_EQ(text, CString(u"probe"));
        d.SetWindowText(u"renamed");
        EXPECT_EQ(caption->text(), QStringLiteral("renamed"));
        d.EndDialog(IDOK);
    });
}

// What the label's font would be found by measuring every half point down
// from the dialog font, to 5.5 points.
qreal StepDownSize(QFont font, const QString& text, int width) {
    // Tries half-point steps down from the dialog size and stops at the first that fits, or at
    // 5.5. For example, a 9-point font too wide at 9 and 8.5 but fitting at 8 gives 8.
    while (font.pointSizeF() > 5.5 && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    return font.pointSizeF();
}

TEST(DoModal, LabelTextIsDrawnAtTheLargestHalfPointThatFits) {
    CProbeDlg dialog;
    RunModal(dialog, [](CDialog& d) {
        // The "Integer" label (25 units wide) with texts of every width, a
        // character longer each time: fitting as they are, a few steps
        // smaller, and down to the smallest.
        // Also in the font hinted to whole-pixel advances, which do not
        // grow with the size as smoothly.
        auto* label = qobject_cast<QLabel*>(AfxControlWidget(d, -1));
        ASSERT_NE(label, nullptr);
        QWidget* client = Child(AfxWidgetOf(d), "clientArea");
        QFont hinted = client->font();
        hinted.setHintingPreference(QFont::PreferFullHinting);
        // The contents width stays fixed while the texts change, so every expected size is
        // measured against the same width.
        const int width = label->contentsRect().width();
        const std::u16string texts[] = {u"Integer value 42", u"WWWWWWWWWW", u"iiiiiiiiiiiiiiiiiiii", u"Double, String"};
        // Runs the whole table once with the client font and again with the hinted font.
        for (const QFont& dialogFont : {client->font(), hinted}) {
            client->setFont(dialogFont);
            for (const std::u16string& all : texts) {
                for (std::size_t n = 1; n <= all.size(); ++n) {
                    const std::u16string text = all.substr(0, n);
                    SCOPED_TRACE(QString::fromStdU16String(text).toStdString());
                    d.GetDlgItem(-1)->SetWindowText(text.c_str());
                    // Each new text must give exactly the step-down result from the dialog font,
                    // whatever size the previous text left.
                    EXPECT_EQ(label->font().pointSizeF(), StepDownSize(dialogFont, label->text(), width));
                    // Only the size changes; the family stays the dialog font's.
                    EXPECT_EQ(label->font().family(), dialogFont.family());
                }
            }
        }
        d.EndDialog(IDOK);
    });
}

// Notes every widget that gets a paint event.
class PaintLog : public QObject {
public:
    // An application-wide filter sees paint events for every widget. The destructor removes it
    // before the set it fills goes away.
    PaintLog() { qApp->installEventFilter(this); }
    ~PaintLog() override { qApp->removeEventFilter(this); }
    std::set<QObject*> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted.insert(watched);
        // Returning false lets each event go on to its widget.
        return false;
    }
};

// At its OK: which of its shown widgets had not been painted.
class CUnpaintedAtOkDlg : public CProbeDlg {
public:
    // Set by the test before DoModal. OnOK reads it, so it must not be null by then.
    PaintLog* log = nullptr;
    int oks = 0;
    QStringList unpainted;

    void OnOK() override {
        ++oks;
        QWidget* top = AfxWidgetOf(*this);
        // The top window is added to its children so that it is checked too. Only visible widgets
        // count, since a hidden one gets no paint event.
        QList<QWidget*> shown = top->findChildren<QWidget*>();
        shown.prepend(top);
        for (QWidget* w : shown) {
            if (w->isVisible() && log->painted.count(w) == 0) unpainted << w->metaObject()->className() + QString(" ") + w->objectName();
        }
        CProbeDlg::OnOK();
    }
};

TEST(DoModal, ExitWhenShownEndsWithOkOnceTheDialogHasBeenPainted) {
    PaintLog log;
    CUnpaintedAtOkDlg dialog;
    dialog.log = &log;
    ASSERT_EQ(std::getenv("QUORVELA_SCREENSHOT"), nullptr);
    // With this variable set, the dialog ends itself with OK. It is removed right after DoModal so
    // that no later dialog does the same.
    setenv("QUORVELA_EXIT_WHEN_SHOWN", "1", 1);
    const INT_PTR result = dialog.DoModal();
    unsetenv("QUORVELA_EXIT_WHEN_SHOWN");
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.oks, 1);
    // Every visible widget must have had a paint event by the time OK came.
    EXPECT_TRUE(dialog.unpainted.isEmpty()) << dialog.unpainted.join(", ").toStdString();
}

TEST(DoModal, TemplateOrderIsTheTabOrder) {
    CProbeDlg dialog;
    RunModal(dialog, [](CDialog& d) {
        // IDC_HIDDEN and IDC_NO_TAB are absent from the expected order because neither takes tab
        // focus.
        const int expected[] = {IDC_GO, IDC_FIELD, IDC_NAMED_BUTTON, IDC_NAMED_EDIT, IDC_DEFAULT, IDC_DISABLED};
        std::vector<int> order;
        QWidget* first = AfxControlWidget(d, IDC_GO);
        QWidget* w = first;
        do {
            // Only widgets with tab focus are recorded; labels and other widgets pass by.
            if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
                for (int id : {IDC_GO, IDC_FIELD, IDC_NAMED_BUTTON, IDC_NAMED_EDIT, IDC_HIDDEN, IDC_NO_TAB, IDC_DEFAULT,
                               IDC_DISABLED})
                    if (AfxControlWidget(d, id) == w) order.push_back(id);
            }
            w = w->nextInFocusChain();
        } while (w != first && order.size() < 20);
        EXPECT_EQ(order, std::vector<int>(std::begin(expected), std::end(expected)));
        // The caption's ok button takes no focus.
        EXPECT_EQ(Child(AfxWidgetOf(d), "captionOkButton")->focusPolicy(), Qt::NoFocus);
        d.EndDialog(IDOK);
    });
}

TEST(DoModal, OnlyADefaultPushButtonAnswersEnter) {
    CProbeDlg dialog;
    RunModal(dialog, [&dialog](CDialog& d) {
        for (QPushButton* b : AfxWidgetOf(d)->findChildren<QPushButton*>()) {
            SCOPED_TRACE(b->text().toStdString());
            // No button becomes default by taking focus; only IDC_DEFAULT is the default button.
            EXPECT_FALSE(b->autoDefault());
            EXPECT_EQ(b->isDefault(), b == AfxControlWidget(d, IDC_DEFAULT));
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Return sent to the top window reaches the default button, so only "default " is
        // recorded.
        QApplication::sendEvent(AfxWidgetOf(d), &enter);
        EXPECT_EQ(dialog.clicks, "default ");
        AfxClickButton(d, IDC_GO);
        AfxClickButton(d, IDC_DISABLED);  // a disabled button cannot be clicked
        EXPECT_EQ(dialog.clicks, "default go ");
        d.EndDialog(IDOK);
    });
}

struct EndCase {
    const char* name;
    std::function<void(CDialog&)> action;
    INT_PTR expected;
};

TEST(DoModal, EndCodes) {
    // Each way of ending a modal run, paired with the code DoModal returns for it. The caption
    // button and the IDOK command give IDOK, Escape and closing give IDCANCEL, and EndDialog gives
    // its own number.
    const EndCase cases[] = {
        {"caption ok", [](CDialog& d) { qobject_cast<QPushButton*>(Child(AfxWidgetOf(d), "captionOkButton"))->click(); }, IDOK},
        {"escape",
         [](CDialog& d) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(AfxWidgetOf(d), &escape);
         },
         IDCANCEL},
        {"window close", [](CDialog& d) { AfxWidgetOf(d)->close(); }, IDCANCEL},
        {"IDOK command", [](CDialog& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED)); }, IDOK},
        {"EndDialog", [](CDialog& d) { d.EndDialog(42); }, 42},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        CProbeDlg dialog;
        EXPECT_EQ(RunModal(dialog, c.action), c.expected);
        // After each kind of ending, the dialog object has no window handle.
        EXPECT_EQ(dialog.m_hWnd, nullptr);
    }
}

// A dialog that refuses to be cancelled keeps its window on Escape and close.
class CStubbornDlg : public CProbeDlg {
public:
    int cancels = 0;
    // Does not call the base, so a cancel never ends this dialog.
    void OnCancel() override { ++cancels; }
};

TEST(DoModal, CloseStaysWhenOnCancelDoesNotEnd) {
    CStubbornDlg dialog;
    const INT_PTR result = RunModal(dialog, [&dialog](CDialog& d) {
        AfxWidgetOf(d)->close();
        // Closing goes through OnCancel; since that did not end the dialog, the window stays
        // shown.
        EXPECT_TRUE(AfxWidgetOf(d)->isVisible());
        EXPECT_EQ(dialog.cancels, 1);
        d.EndDialog(7);
    });
    EXPECT_EQ(result, 7);
}

TEST(DoModal, DataExchangeBindsAtFirstAndKeepsTheBinding) {
    CProbeDlg dialog;
    EXPECT_EQ(dialog.m_field.m_hWnd, nullptr);
    const INT_PTR result = RunModal(dialog, [&dialog](CDialog& d) {
        // OnInitDialog ran the first exchange, towards the controls.
        EXPECT_EQ(dialog.exchanges, std::vector<BOOL>{FALSE});
        ASSERT_NE(dialog.m_field.m_hWnd, nullptr);
        // Once DDX_Control has bound it, GetDlgItem returns the bound member itself.
        EXPECT_EQ(d.GetDlgItem(IDC_FIELD), &dialog.m_field);
        AfxTypeText(d, IDC_FIELD, u"typed");
        CString text;
        dialog.m_field.GetWindowText(text);
        EXPECT_EQ(text, CString(u"typed"));
        dialog.m_field.SetWindowText(u"set");
        EXPECT_EQ(AfxControlText(d, IDC_FIELD), u"set");
        HWND bound = dialog.m_field.m_hWnd;
        // UpdateData(TRUE) runs another exchange towards the members, and the handle stays the
        // same.
        d.UpdateData(TRUE);
        EXPECT_EQ(dialog.m_field.m_hWnd, bound);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));  // OnOK: the closing exchange
    });
    EXPECT_EQ(result, IDOK);
    // The directions come from three runs: FALSE from the first exchange, TRUE from UpdateData,
    // and TRUE again from OnOK.
    EXPECT_EQ(dialog.exchanges, (std::vector<BOOL>{FALSE, TRUE, TRUE}));
    // The window is gone, and with it the binding.
    EXPECT_EQ(dialog.m_field.m_hWnd, nullptr);
    CString text(u"stale");
    // With no window, GetWindowText gives empty text, replacing "stale".
    dialog.m_field.GetWindowText(text);
    EXPECT_TRUE(text.IsEmpty());
}

TEST(DoModal, DataExchangeLeavesAnExistingBindingAsItFindsIt) {
    class CPreboundDlg : public CProbeDlg {
    public:
        BOOL OnInitDialog() override {
            // Binds m_field before the base runs the first exchange, so DDX_Control finds it bound
            // already.
            m_field.Attach(GetDlgItem(IDC_NAMED_EDIT)->m_hWnd);
            return CProbeDlg::OnInitDialog();
        }
    } dialog;
    RunModal(dialog, [&dialog](CDialog& d) {
        EXPECT_EQ(dialog.m_field.m_hWnd, d.GetDlgItem(IDC_NAMED_EDIT)->m_hWnd);
        // The exchange did not rebind m_field to IDC_FIELD.
        EXPECT_EQ(d.GetDlgItem(IDC_FIELD)->m_hWnd == dialog.m_field.m_hWnd, false);
        d.EndDialog(IDOK);
    });
}

TEST(DoModal, GetDlgItemOfUnboundAndMissingControls) {
    CProbeDlg dialog;
    RunModal(dialog, [](CDialog& d) {
        CWnd* go = d.GetDlgItem(IDC_GO);
        ASSERT_NE(go, nullptr);
        EXPECT_EQ(go, d.GetDlgItem(IDC_GO));  // the same object while the window lives
        EXPECT_EQ(go->GetDlgCtrlID(), IDC_GO);
        CString text;
        go->GetWindowText(text);
        EXPECT_EQ(text, CString(u"Go"));
        // An id with no control gives null.
        EXPECT_EQ(d.GetDlgItem(4711), nullptr);
        d.EndDialog(IDOK);
    });
}

TEST(DoModal, FailsWithMinusOneAndShowsNothing) {
    const struct {
        const char* name;
        UINT id;
    } cases[] = {{"no such template", 999}, {"a control class it cannot build", IDD_PROBE_UNKNOWN_CLASS}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CProbeDlg dialog(c.id);
        bool ran = false;
        EXPECT_EQ(RunModal(dialog, [&ran](CDialog& d) { ran = true; d.EndDialog(IDOK); }), -1);
        EXPECT_FALSE(ran);
        EXPECT_EQ(dialog.m_hWnd, nullptr);
        // No data exchange happened during the failed attempt.
        EXPECT_EQ(dialog.exchanges.size(), 0u);
        // No top-level widget is left visible from the failed attempt.
        for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible());
    }
}

TEST(DoModal, PlainTemplateHasNoCaptionBar) {
    CProbeDlg dialog(IDD_PROBE_PLAIN);
    RunModal(dialog, [](CDialog& d) {
        EXPECT_EQ(Child(AfxWidgetOf(d), "captionBar"), nullptr);
        // Without a caption bar, the client area starts at the top left.
        EXPECT_EQ(Child(AfxWidgetOf(d), "clientArea")->pos(), QPoint(0, 0));
        EXPECT_NE(AfxControlWidget(d, IDC_GO), nullptr);
        d.EndDialog(IDOK);
    });
}

TEST(DoModal, EndDialogInOnInitDialogShowsNothing) {
    class CQuickDlg : public CProbeDlg {
    public:
        BOOL OnInitDialog() override {
            CProbeDlg::OnInitDialog();
            // EndDialog is called before the loop starts, so DoModal returns 5 without running the
            // script.
            EndDialog(5);
            return TRUE;
        }
    } dialog;
    bool ran = false;
    EXPECT_EQ(RunModal(dialog, [&ran](CDialog&) { ran = true; }), 5);
    EXPECT_FALSE(ran);
}

TEST(DoModal, SizeChangesReachTheMessageMap) {
    CSizingDlg dialog;
    RunModal(dialog, [&dialog](CDialog& d) {
        QWidget* top = AfxWidgetOf(d);
        QWidget* client = Child(top, "clientArea");
        ASSERT_FALSE(dialog.sizes.empty());  // the first layout already
        EXPECT_EQ(dialog.sizes.back(), std::make_pair(client->width(), client->height()));
        const std::size_t before = dialog.sizes.size();
        top->resize(320, 240);
        QApplication::processEvents();
        ASSERT_GT(dialog.sizes.size(), before);
        // The client size WM_SIZE reports is the 320 by 240 window minus the caption bar's height.
        EXPECT_EQ(dialog.sizes.back(), std::make_pair(320, 240 - Child(top, "captionBar")->height()));
        d.EndDialog(IDOK);
    });
}

// The relayout: the live controls take the places of the items with their
// ids in the other template; controls it does not name stay.
TEST(Relayout, MovesControlsToTheTemplatesItemsOfTheSameIds) {
    CProbeDlg dialog;
    RunModal(dialog, [](CDialog& d) {
        QWidget* client = Child(AfxWidgetOf(d), "clientArea");
        const QFontMetrics fm(client->font());
        const int bx = fm.averageCharWidth(), by = fm.height();
        // The same dialog-unit conversion as in the item test, from the client font.
        auto du = [&](int x, int y, int cx, int cy) {
            return QRect(MulDiv(x, bx, 4), MulDiv(y, by, 8), MulDiv(cx, bx, 4), MulDiv(cy, by, 8));
        };
        const QRect namedBefore = AfxControlWidget(d, IDC_NAMED_BUTTON)->geometry();
        // IDD_PROBE_RELAYOUT moves IDC_GO and IDC_FIELD. IDC_NAMED_BUTTON keeps the geometry it
        // had before.
        EXPECT_TRUE(DRA::RelayoutDialog(AfxGetResourceHandle(), d.m_hWnd, IDD_PROBE_RELAYOUT));
        EXPECT_EQ(AfxControlWidget(d, IDC_GO)->geometry(), du(150, 90, 40, 20));
        EXPECT_EQ(AfxControlWidget(d, IDC_FIELD)->geometry(), du(10, 10, 60, 12));
        EXPECT_EQ(AfxControlWidget(d, IDC_NAMED_BUTTON)->geometry(), namedBefore);
        // The two labels (-1) take the two -1 items in order.
        std::vector<QLabel*> labels;
        for (QObject* o : client->children())
            if (auto* l = qobject_cast<QLabel*>(o); l && l != AfxControlWidget(d, IDC_HIDDEN)) labels.push_back(l);
        ASSERT_EQ(labels.size(), 2u);
        EXPECT_EQ(labels[0]->geometry(), du(100, 10, 20, 8));
        EXPECT_EQ(labels[1]->geometry(), du(100, 30, 22, 8));
        // A template that is not there moves nothing.
        EXPECT_FALSE(DRA::RelayoutDialog(AfxGetResourceHandle(), d.m_hWnd, 999u));
        EXPECT_EQ(AfxControlWidget(d, IDC_GO)->geometry(), du(150, 90, 40, 20));
        d.EndDialog(IDOK);
    });
    EXPECT_FALSE(DRA::RelayoutDialog(AfxGetResourceHandle(), dialog.m_hWnd, IDD_PROBE_RELAYOUT));  // no window
}

// CDialog's own size handling lays the dialog out again from its template,
// only while the switch is on; a dialog with its own WM_SIZE entry never
// reaches it.
TEST(Relayout, DialogsOwnSizeHandlingOnlyWhenEnabled) {
    const struct {
        const char* name;
        bool enabled;
        bool ownSizeEntry;
        bool relaidOut;
    } cases[] = {
        {"off", false, false, false},
        {"on", true, false, true},
        {"on, own WM_SIZE entry", true, true, false},
    };
    // The switch starts off. Each case sets it, and the end turns it off again for other tests.
    EXPECT_FALSE(AfxIsDRAEnabled());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AfxEnableDRA(c.enabled);
        CProbeDlg plain;
        CSizingDlg sizing;
        // CSizingDlg has its own WM_SIZE entry; CProbeDlg has none.
        CDialog& dialog = c.ownSizeEntry ? static_cast<CDialog&>(sizing) : plain;
        RunModal(dialog, [&c](CDialog& d) {
            QWidget* go = AfxControlWidget(d, IDC_GO);
            const QRect atTemplate = go->geometry();
            // The Go button is moved away and the window resized. Only a relayout from the
            // template puts it back where it started.
            go->setGeometry(1, 1, 5, 5);
            AfxWidgetOf(d)->resize(250, 300);
            QApplication::processEvents();
            EXPECT_EQ(go->geometry() == atTemplate, c.relaidOut);
            d.EndDialog(IDOK);
        });
    }
    AfxEnableDRA(FALSE);
}

// The handheld's screen is the dialog's window: the mode follows the shown
// main window's shape, and without one it is the screen's (240 x 320).
TEST(Relayout, DisplayModeFollowsTheMainWindowsShape) {
    // With no main window, the mode is the screen's: 240 by 320 gives Portrait.
    EXPECT_EQ(DRA::GetDisplayMode(), DRA::Portrait);
    // Wider than tall gives Landscape, equal sides give Square, and taller gives Portrait. The
    // case 240 by 321, one pixel taller, is already Portrait.
    const struct {
        int width, height;
        DRA::DisplayMode mode;
    } cases[] = {
        {320, 240, DRA::Landscape},
        {300, 300, DRA::Square},
        {240, 321, DRA::Portrait},
    };
    CWinApp app;
    CProbeDlg dialog;
    app.m_pMainWnd = &dialog;
    RunModal(dialog, [&cases](CDialog& d) {
        EXPECT_EQ(DRA::GetDisplayMode(), DRA::Portrait);  // shown as the screen is
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
            AfxWidgetOf(d)->resize(c.width, c.height);
            QApplication::processEvents();
            EXPECT_EQ(DRA::GetDisplayMode(), c.mode);
        }
        // The window is left landscape when it closes, so the last check shows the mode no longer
        // follows it.
        AfxWidgetOf(d)->resize(320, 240);
        QApplication::processEvents();
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(DRA::GetDisplayMode(), DRA::Portrait);  // its window is gone
}

}  // namespace
