// The application object: message boxes, icons and the main window.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "classlib/afxwin.h"
#include "classlib_testing.h"
#include "probe_ids.h"

namespace {

// One message box as the hook received it: its text, its type flags after any defaults were added,
// and its caption.
struct Box {
    std::u16string text;
    UINT type;
    std::u16string caption;
};

// Each test gets its own CWinApp named "probeapp" and a log of the boxes it raised.
class App : public ::testing::Test {
protected:
    CWinApp app{u"probeapp"};
    std::vector<Box> boxes;

    // Routes each AfxMessageBox to the log instead of a real box and answers it with `answer`. The
    // hook sees the type as the box would show it, so the tests read any added icon there.
    void Record(int answer) {
        AfxSetMessageBoxHook([this, answer](LPCTSTR text, UINT type, LPCTSTR caption) {
            boxes.push_back({text, type, caption});
            return answer;
        });
    }
    // The hook's lambda captures `this`, so it has to be removed before the fixture goes. Passing
    // nullptr does that.
    void TearDown() override { AfxSetMessageBoxHook(nullptr); }
};

TEST_F(App, MessageBoxesCarryTheAppsNameAndAnIconByDefault) {
    // Each row pairs the type passed in with the type the box gets. MB_OK and MB_OKCANCEL name no
    // icon, so MB_ICONEXCLAMATION is added to them. A type that already names an icon keeps it
    // unchanged.
    const struct {
        UINT typeIn;
        UINT typeShown;
    } cases[] = {
        {MB_OK, MB_OK | MB_ICONEXCLAMATION},
        {MB_OKCANCEL, MB_OKCANCEL | MB_ICONEXCLAMATION},
        {MB_ICONHAND, MB_ICONHAND},
        {MB_YESNO | MB_ICONQUESTION, MB_YESNO | MB_ICONQUESTION},
        {MB_ICONASTERISK, MB_ICONASTERISK},
    };
    Record(IDYES);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeIn);
        boxes.clear();
        EXPECT_EQ(AfxMessageBox(u"Test Success", c.typeIn, 0), IDYES);  // the answer comes back
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, u"Test Success");
        EXPECT_EQ(boxes[0].type, c.typeShown);
        EXPECT_EQ(boxes[0].caption, u"probeapp");
    }
    // The default arguments are MB_OK and no help id.
    boxes.clear();
    // Called with only the text, the type defaults to MB_OK, which is zero. The shown type is
    // therefore the added exclamation icon alone.
    AfxMessageBox(u"unable open i2c2 port");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, MB_ICONEXCLAMATION);
}

// An application that answers its boxes itself: AfxMessageBox goes through
// the virtual DoMessageBox.
class CAnsweringApp : public CWinApp {
public:
    std::vector<std::u16string> seen;
    // Overriding DoMessageBox replaces the box entirely. Returning IDNO shows that the value
    // AfxMessageBox hands back is this override's.
    int DoMessageBox(LPCTSTR prompt, UINT, UINT) override {
        seen.push_back(prompt);
        return IDNO;
    }
};

TEST(AppObject, AfxMessageBoxGoesThroughDoMessageBox) {
    // Constructing this CWinApp makes it the object AfxGetApp returns. That is how the free
    // AfxMessageBox finds its override.
    CAnsweringApp app;
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(AfxMessageBox(u"address 5"), IDNO);
    EXPECT_EQ(app.seen, std::vector<std::u16string>{u"address 5"});
}

TEST_F(App, RealBoxIsModalOverTheMainWindowWithAnOkButton) {
    CDialog dialog(IDD_PROBE);
    app.m_pMainWnd = &dialog;
    int answer = 0;
    AfxSetModalScript([&](CDialog& d) {
        QWidget* main = AfxWidgetOf(d);
        // AfxMessageBox blocks until the box is dismissed. A zero-delay timer therefore inspects
        // the box and clicks it from inside the box's own loop.
        QTimer::singleShot(0, [main] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("probeapp"));
            EXPECT_EQ(box->text(), QStringLiteral("DeviceIoControl failed"));
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            // The box is parented to the dialog's widget, which is the main window, so it is modal
            // over the dialog.
            EXPECT_EQ(box->parentWidget(), main);
            ASSERT_EQ(box->buttons().size(), 1);
            EXPECT_EQ(box->standardButton(box->buttons()[0]), QMessageBox::Ok);
            box->buttons()[0]->click();
        });
        answer = AfxMessageBox(u"DeviceIoControl failed");  // returns once dismissed
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Clicking the single OK button makes AfxMessageBox return IDOK. The script stored that value
    // before ending the dialog.
    EXPECT_EQ(answer, IDOK);
}

TEST_F(App, RegistryKeyIsKept) {
    // A fresh application has no registry key until SetRegistryKey stores the given text.
    EXPECT_EQ(app.m_pszRegistryKey, nullptr);
    app.SetRegistryKey(u"Local AppWizard-Generated Applications");
    EXPECT_EQ(std::u16string(app.m_pszRegistryKey), u"Local AppWizard-Generated Applications");
}

TEST_F(App, LoadIconTakesEveryImageOfTheGroup) {
    // LoadIcon keeps one handle per id. A missing id, or an id of a resource that is not an icon
    // group, gives null.
    HICON icon = app.LoadIcon(IDI_PROBE);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(app.LoadIcon(IDI_PROBE), icon);  // shared, not loaded twice
    EXPECT_EQ(app.LoadIcon(IDI_PROBE_MISSING), nullptr);
    EXPECT_EQ(app.LoadIcon(IDD_PROBE), nullptr);  // a dialog is not an icon group

    CDialog dialog(IDD_PROBE);
    AfxSetModalScript([icon](CDialog& d) {
        // The window had no icon before, so each SetIcon returns the previous icon, which is null.
        EXPECT_EQ(d.SetIcon(icon, TRUE), nullptr);
        EXPECT_EQ(d.SetIcon(icon, FALSE), nullptr);
        EXPECT_EQ(d.GetIcon(TRUE), icon);
        EXPECT_EQ(d.GetIcon(FALSE), icon);
        // Both the 32-pixel and the 16-pixel images of the group end up in the widget's QIcon.
        const QIcon shown = AfxWidgetOf(d)->windowIcon();
        const QList<QSize> sizes = shown.availableSizes();
        EXPECT_TRUE(sizes.contains(QSize(32, 32)));
        EXPECT_TRUE(sizes.contains(QSize(16, 16)));
        // The 32-pixel image: blue top-left quarter on red, as drawn.
        const QImage big = shown.pixmap(QSize(32, 32)).toImage();
        EXPECT_EQ(QColor(big.pixel(2, 2)), QColor(0x20, 0x20, 0xcc));
        EXPECT_EQ(QColor(big.pixel(28, 28)), QColor(0xcc, 0x20, 0x20));
        // Big and small are kept apart: taking one away leaves the other.
        EXPECT_EQ(d.SetIcon(nullptr, TRUE), icon);
        EXPECT_EQ(d.GetIcon(TRUE), nullptr);
        EXPECT_EQ(d.GetIcon(FALSE), icon);
        EXPECT_FALSE(AfxWidgetOf(d)->windowIcon().isNull());
        // Once the small icon is removed as well, the widget's icon has no sizes left.
        EXPECT_EQ(d.SetIcon(nullptr, FALSE), icon);
        EXPECT_TRUE(AfxWidgetOf(d)->windowIcon().availableSizes().isEmpty());
        d.EndDialog(IDOK);
    });
    dialog.DoModal();
    // Without a window there is nothing to set.
    EXPECT_EQ(dialog.SetIcon(icon, TRUE), nullptr);
}

// Ending the modal run of the dialog that is m_pMainWnd resets m_pMainWnd to null.
TEST_F(App, MainWindowIsClearedWhenItsWindowGoes) {
    CDialog dialog(IDD_PROBE);
    app.m_pMainWnd = &dialog;
    AfxSetModalScript([this](CDialog& d) {
        EXPECT_EQ(app.m_pMainWnd, &d);
        d.EndDialog(IDOK);
    });
    dialog.DoModal();
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

TEST_F(App, MainWindowNeverNamesADestroyedObject) {
    {
        CDialog dialog(999);  // cannot be shown: its window never exists
        app.m_pMainWnd = &dialog;
        EXPECT_EQ(dialog.DoModal(), -1);
        // The failed run never had a window to destroy, so m_pMainWnd still names the dialog here.
        EXPECT_EQ(app.m_pMainWnd, &dialog);
    }
    // Leaving the scope destroys the dialog object, and the app's pointer to it is cleared with
    // it.
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

}  // namespace
