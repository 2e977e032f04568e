// The main dialog as the user gets it, with the real widgets: where its
// items sit, what they show, the focus order, caption, icons and the end.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "app_fixture.h"

// Templates 102 and 103 of the test's own module (relayout.rc).
extern "C" const unsigned char g_abRelayoutResources[];
extern "C" const std::size_t g_cbRelayoutResources;

namespace {

struct Item {
    int id;  // IDC_STATIC for the labels
    const char* kind;
    const char16_t* text;
    int x, y, cx, cy;
};

// The portrait template's items, in template order.
const Item kItems[] = {
    {IDC_TEST, "button", u"Test", 7, 7, 33, 14},
    {IDC_EDIT_INTEGER, "edit", u"", 50, 31, 40, 14},
    {IDC_WRITE_INTEGER, "button", u"Write", 101, 31, 30, 14},
    {IDC_READ_INTEGER, "button", u"Read", 136, 31, 29, 14},
    {IDC_STATIC, "label", u"Integer", 21, 33, 25, 8},
    {IDC_EDIT_DOUBLE, "edit", u"", 50, 52, 40, 14},
    {IDC_STATIC, "label", u"Double", 23, 55, 23, 8},
    {IDC_EDIT_STRING, "edit", u"", 50, 74, 40, 14},
    {IDC_STATIC, "label", u"String", 26, 76, 20, 8},
    {IDC_WRITE_DOUBLE, "button", u"Write", 101, 53, 30, 14},
    {IDC_READ_DOUBLE, "button", u"Read", 136, 54, 29, 14},
    {IDC_WRITE_STRING, "button", u"Write", 102, 73, 30, 14},
    {IDC_READ_STRING, "button", u"Read", 135, 73, 30, 14},
};

QString Q(const char16_t* text) { return QString::fromUtf16(text); }

// The widget of each template item: controls by id, labels by their text.
std::vector<QWidget*> ItemWidgets(CDialog& dlg) {
    QWidget* window = AfxWidgetOf(dlg);
    std::vector<QWidget*> widgets;
    for (const Item& item : kItems) {
        QWidget* w = nullptr;
        if (item.id != IDC_STATIC) {
            w = AfxControlWidget(dlg, item.id);
        } else {
            for (QLabel* label : window->findChildren<QLabel*>())
                if (label->text() == Q(item.text)) w = label;
        }
        widgets.push_back(w);
    }
    return widgets;
}

// Dialog units to pixels: horizontal units are a quarter of the font's base
// width, vertical ones an eighth of its base height. Finds the base units
// that place every item, allowing for one pixel of rounding.
int FitBase(const std::vector<std::pair<int, int>>& unitsAndPixels, int divisor) {
    for (int base = 1; base < 64; ++base) {
        bool fits = true;
        for (auto [units, pixels] : unitsAndPixels)
            fits = fits && std::abs(pixels - units * base / divisor) <= 1;
        if (fits) return base;
    }
    return 0;
}

TEST(DialogTest, ItemsSitWhereTheTemplatePutsThem) {
    RunDialog([](CDialog& dlg) {
        std::vector<QWidget*> widgets = ItemWidgets(dlg);
        std::vector<std::pair<int, int>> xs, ys;
        for (std::size_t i = 0; i < std::size(kItems); ++i) {
            const Item& item = kItems[i];
            QWidget* w = widgets[i];
            ASSERT_NE(w, nullptr) << "item " << i;
            SCOPED_TRACE("item " + std::to_string(i) + " " + Narrow(item.text));
            EXPECT_TRUE(w->isVisible());
            if (std::string(item.kind) == "button") {
                auto* button = qobject_cast<QPushButton*>(w);
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->text(), Q(item.text));
                EXPECT_FALSE(button->isDefault());
                EXPECT_FALSE(button->autoDefault());
            } else if (std::string(item.kind) == "edit") {
                auto* edit = qobject_cast<QLineEdit*>(w);
                ASSERT_NE(edit, nullptr);
                EXPECT_TRUE(edit->text().isEmpty());
            } else {
                ASSERT_NE(qobject_cast<QLabel*>(w), nullptr);
            }
            xs.push_back({item.x, w->x()});
            xs.push_back({item.cx, w->width()});
            ys.push_back({item.y, w->y()});
            ys.push_back({item.cy, w->height()});
        }
        int baseX = FitBase(xs, 4), baseY = FitBase(ys, 8);
        EXPECT_GT(baseX, 0) << "no base width places every item";
        EXPECT_GT(baseY, 0) << "no base height places every item";
        // The base units of a dialog font of about 8 points.
        EXPECT_GE(baseY, 10);
        EXPECT_LE(baseY, 24);
    });
}

// What a user reads: every item inside the client area, which fits the
// handheld's screen, and every text whole within its item.
TEST(DialogTest, NothingIsClipped) {
    RunDialog([](CDialog& dlg) {
        std::vector<QWidget*> widgets = ItemWidgets(dlg);
        QWidget* window = AfxWidgetOf(dlg);
        for (std::size_t i = 0; i < std::size(kItems); ++i) {
            QWidget* w = widgets[i];
            ASSERT_NE(w, nullptr) << "item " << i;
            SCOPED_TRACE("item " + std::to_string(i) + " " + Narrow(kItems[i].text));
            EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()));
            QRect onWindow(w->mapTo(window, QPoint(0, 0)), w->size());
            EXPECT_TRUE(window->rect().contains(onWindow));
            QString text = Q(kItems[i].text);
            QFontMetrics metrics(w->font());
            if (!text.isEmpty()) {
                EXPECT_LE(metrics.horizontalAdvance(text), w->width());
            }
            if (kItems[i].id == IDC_STATIC) {
                EXPECT_LE(metrics.height(), w->height());
            }
        }
    });
}

TEST(DialogTest, FieldsStartEmptyAndAreBoundToTheirMembers) {
    CBusConsoleDlgProbe dlg(NULL);
    RunDialog(dlg, [&](CDialog&) {
        struct Binding {
            CEdit& member;
            int id;
        } bindings[] = {{dlg.m_editInteger, IDC_EDIT_INTEGER},
                        {dlg.m_editDouble, IDC_EDIT_DOUBLE},
                        {dlg.m_editString, IDC_EDIT_STRING}};
        for (auto& b : bindings) {
            ASSERT_NE(b.member.m_hWnd, nullptr) << b.id;
            EXPECT_EQ(b.member.GetDlgCtrlID(), b.id);
            CString text(_T("x"));
            b.member.GetWindowText(text);
            EXPECT_TRUE(text.IsEmpty()) << b.id;
            EXPECT_TRUE(AfxControlText(dlg, b.id).empty()) << b.id;
        }
    });
}

TEST(DialogTest, TabOrderFollowsTheTemplateAndLabelsTakeNoFocus) {
    RunDialog([](CDialog& dlg) {
        const int expected[] = {IDC_TEST,         IDC_EDIT_INTEGER, IDC_WRITE_INTEGER, IDC_READ_INTEGER,
                                IDC_EDIT_DOUBLE,  IDC_EDIT_STRING,  IDC_WRITE_DOUBLE,  IDC_READ_DOUBLE,
                                IDC_WRITE_STRING, IDC_READ_STRING};
        std::map<QWidget*, int> idOf;
        for (int id : expected) idOf[AfxControlWidget(dlg, id)] = id;

        // Walk the focus chain once round, from the "Test" button.
        QWidget* first = AfxControlWidget(dlg, IDC_TEST);
        std::vector<int> order;
        QWidget* w = first;
        do {
            if (idOf.count(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) order.push_back(idOf[w]);
            w = w->nextInFocusChain();
        } while (w && w != first);
        EXPECT_EQ(order, std::vector<int>(std::begin(expected), std::end(expected)));

        for (QLabel* label : AfxWidgetOf(dlg)->findChildren<QLabel*>())
            EXPECT_EQ(label->focusPolicy(), Qt::NoFocus) << label->text().toStdString();
    });
}

TEST(DialogTest, CaptionAndBothIconsAreTheApplicationsOwn) {
    CBusConsoleDlgProbe dlg(NULL);
    ASSERT_NE(dlg.m_hIcon, nullptr) << "icon 128 did not load";
    RunDialog(dlg, [&](CDialog&) {
        CString caption;
        dlg.GetWindowText(caption);
        EXPECT_EQ(std::u16string(static_cast<LPCTSTR>(caption)), u"quorvela");
        EXPECT_EQ(AfxWidgetOf(dlg)->windowTitle(), QString("quorvela"));

        EXPECT_EQ(dlg.GetIcon(TRUE), dlg.m_hIcon);
        EXPECT_EQ(dlg.GetIcon(FALSE), dlg.m_hIcon);
        QList<QSize> sizes = AfxWidgetOf(dlg)->windowIcon().availableSizes();
        for (int side : {16, 32, 48}) EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    });
}

TEST(DialogTest, TheWideTemplateIsNeverShownNotEvenAfterResizing) {
    RunDialog([](CDialog& dlg) {
        std::vector<QWidget*> widgets = ItemWidgets(dlg);
        std::vector<QRect> before;
        for (QWidget* w : widgets) before.push_back(w->geometry());

        // A turn to landscape and back, and a plain size message.
        QWidget* window = AfxWidgetOf(dlg);
        QSize size = window->size();
        window->resize(size.height(), size.width());
        QApplication::processEvents();
        dlg.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(320, 240));
        window->resize(size);
        QApplication::processEvents();

        for (std::size_t i = 0; i < widgets.size(); ++i) EXPECT_EQ(widgets[i]->geometry(), before[i]) << i;
        for (QWidget* w : QApplication::allWidgets()) {
            if (auto* label = qobject_cast<QLabel*>(w)) {
                EXPECT_FALSE(label->text().contains("TODO")) << label->text().toStdString();
            }
        }
    });
}

const int kControls[] = {IDC_TEST,        IDC_EDIT_INTEGER, IDC_WRITE_INTEGER, IDC_READ_INTEGER, IDC_EDIT_DOUBLE,
                         IDC_EDIT_STRING, IDC_WRITE_DOUBLE, IDC_READ_DOUBLE,   IDC_WRITE_STRING, IDC_READ_STRING};

std::vector<QRect> ControlPlaces(CDialog& dlg) {
    std::vector<QRect> places;
    for (int id : kControls) places.push_back(AfxControlWidget(dlg, id)->geometry());
    return places;
}

// With the relayout switch on, a size change lays the dialog out again from
// the resource module's template 102 when the screen (the main window) is
// taller than wide and from its template 103 otherwise; with it off (as the
// tool runs), nothing is laid out. The module during the size change is the
// test's own, whose templates put each control somewhere else.
TEST(DialogTest, SizeChangeRelaysOutOnlyWithTheSwitchOn) {
    const struct {
        bool enabled;
        QSize window;
        DRA::DisplayMode mode;
        const char* layout;
    } cases[] = {
        {false, {240, 330}, DRA::Portrait, "as shown"},
        {false, {330, 240}, DRA::Landscape, "as shown"},
        {false, {300, 300}, DRA::Square, "as shown"},
        {true, {240, 330}, DRA::Portrait, "template 102"},
        {true, {330, 240}, DRA::Landscape, "template 103"},
        {true, {300, 300}, DRA::Square, "template 103"},
    };
    const HINSTANCE own = AfxGetResourceHandle();
    const HINSTANCE testModule = AfxModuleFromResources(g_abRelayoutResources, g_cbRelayoutResources);
    EXPECT_FALSE(AfxIsDRAEnabled());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "switch " << c.enabled << ", window " << c.window.width() << " x "
                                        << c.window.height());
        RunDialog([&](CDialog& dlg) {
            // Where each layout puts the controls, as the relayout places them.
            std::map<std::string, std::vector<QRect>> layouts;
            layouts["as shown"] = ControlPlaces(dlg);
            for (auto [name, id] : {std::pair{"template 102", IDD_BUS_CONSOLE}, {"template 103", IDD_BUS_CONSOLE_WIDE}}) {
                ASSERT_TRUE(DRA::RelayoutDialog(testModule, dlg.m_hWnd, static_cast<UINT>(id)));
                layouts[name] = ControlPlaces(dlg);
            }
            ASSERT_TRUE(DRA::RelayoutDialog(own, dlg.m_hWnd, static_cast<UINT>(IDD_BUS_CONSOLE)));
            ASSERT_EQ(ControlPlaces(dlg), layouts["as shown"]);
            for (std::size_t i = 0; i < std::size(kControls); ++i) {
                ASSERT_NE(layouts["template 102"][i], layouts["as shown"][i]) << kControls[i];
                ASSERT_NE(layouts["template 103"][i], layouts["as shown"][i]) << kControls[i];
                ASSERT_NE(layouts["template 102"][i], layouts["template 103"][i]) << kControls[i];
            }

            AfxEnableDRA(c.enabled);
            AfxSetResourceHandle(testModule);
            AfxWidgetOf(dlg)->resize(c.window);
            QApplication::processEvents();
            const DRA::DisplayMode mode = DRA::GetDisplayMode();
            AfxSetResourceHandle(own);
            AfxEnableDRA(FALSE);
            EXPECT_EQ(mode, c.mode);
            EXPECT_EQ(ControlPlaces(dlg), layouts[c.layout]);
        });
    }
    EXPECT_FALSE(AfxIsDRAEnabled());
}

// The OK button of the caption: the one button that is no template item.
QAbstractButton* CaptionOkButton(CDialog& dlg) {
    std::set<QWidget*> items;
    for (QWidget* w : ItemWidgets(dlg)) items.insert(w);
    QAbstractButton* ok = nullptr;
    for (QAbstractButton* b : AfxWidgetOf(dlg)->findChildren<QAbstractButton*>())
        if (!items.count(b) && b->text().compare("ok", Qt::CaseInsensitive) == 0) ok = b;
    return ok;
}

TEST(DialogTest, CaptionOkEndsTheRunWithIdok) {
    CBusConsoleDlg dlg(NULL);
    bool clicked = false;
    INT_PTR result = RunDialog(
        dlg,
        [&](CDialog& d) {
            QAbstractButton* ok = CaptionOkButton(d);
            ASSERT_NE(ok, nullptr);
            EXPECT_TRUE(ok->isVisible());
            ok->click();
            clicked = true;
        },
        false);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(result, IDOK);
}

}  // namespace
