// Inside the class library: the records behind the opaque handles, and what
// its parts share. Not for programs.
#pragma once

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "classlib/afxwin.h"
#include "resources/res_reader.h"

class QApplication;
class QLabel;

// A window: the Qt widget and what the class library keeps beside it.
struct HWND__ {
    QPointer<QWidget> m_widget;
    QLabel* m_captionLabel = nullptr;   // a dialog's caption bar text
    QWidget* m_client = nullptr;        // where a dialog's controls live
    CWnd* m_permanent = nullptr;        // the object attached to it
    std::unique_ptr<CWnd> m_temporary;  // made for GetDlgItem when none is attached
    int m_id = 0;
    HWND m_parent = NULL;
    std::vector<HWND> m_children;  // in creation order
    HICON m_bigIcon = NULL;
    HICON m_smallIcon = NULL;
    int m_baseUnitX = 4, m_baseUnitY = 8;  // a dialog's base units
};

// An icon: the images of an icon group, kept as plain images so an icon can
// outlive the GUI application object.
struct HICON__ {
    std::vector<QImage> m_images;
};

// A module: its compiled resources.
struct HINSTANCE__ {
    const BYTE* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_parsed = false;
    std::optional<std::vector<res::Resource>> m_resources;
};

namespace afx {

inline QString ToQString(LPCTSTR text) { return text == nullptr ? QString() : QString::fromUtf16(text); }
inline std::u16string FromQString(const QString& text) { return text.toStdU16String(); }

// process.cpp: the executable's path ("" when unknown), the process's
// arguments, and the executable's file name without folder and extension
// (else that of the name the process was started by).
std::string ExecutablePath();
std::vector<std::string> ProcessArguments();
const QString& ExecutableName();
// Trace lines on stderr when QUORVELA_TRACE is set (for tests that watch a
// second process).
void Trace(const char* line);

// current_app.cpp: what AfxGetApp answers from here on.
void SetCurrentApp(CWinApp* app);

// window.cpp: the window records.
bool IsWindow(HWND hWnd);  // a live window, not one that is gone or unknown
HWND CreateWindowRecord(QWidget* widget, HWND parent, int id);
void DestroyWindowRecord(HWND hWnd);
CWnd* ObjectOf(HWND hWnd);  // the attached object, or a temporary one
HWND WindowOfWidget(const QWidget* widget);  // the live window of a Qt widget, or NULL
HWND ChildById(HWND parent, int id);
// The application's main window as a Qt window, or nullptr when there is
// none; FrontWindow: that, or else the active modal window.
QWidget* MainWindow();
QWidget* FrontWindow();

// bring_to_front.cpp: the main window and the shown windows it owns,
// restored, raised (each owned one over its owner) and the topmost given the
// keyboard; false when there is no main window.
bool BringMainWindowToFront();

// keyboard_focus.cpp: the keyboard focus to a shown window, though another
// program took it later than anything this one last saw.
void GiveKeyboardFocus(QWidget* window);

// modules.cpp
const res::Resource* FindModuleResource(HINSTANCE module, WORD type, const res::ResId& name);

// icons.cpp: the icons a window shows, in order, each once: the big one,
// then the small one; and the Qt icon of their images.
std::pair<HICON, HICON> ShownIcons(HICON bigIcon, HICON smallIcon);
QIcon IconOf(HICON bigIcon, HICON smallIcon);

// dialog_template.cpp: a module's dialog template by number or name, and an
// item's place in a dialog's pixels.
std::optional<res::DialogTemplate> LoadDialogTemplate(HINSTANCE module, UINT id);
std::optional<res::DialogTemplate> LoadDialogTemplate(HINSTANCE module, LPCWSTR name);
QRect DialogUnitsToPixels(HWND dialog, short x, short y, short cx, short cy);

// dialog_font.cpp: the font a dialog template names, as this machine has it.
QFont TemplateFont(const res::DialogTemplate& t);

// label_fit.cpp: a one-line label's text, drawn smaller when it would not
// fit its box.
void FitLabelText(QLabel* label);

// screen.cpp: the handheld screen: its size, and whether the platform gives
// the whole screen to one window (framebuffer-like platforms).
QSize HandheldScreenSize();
bool FullScreenPlatform();

// shown_hook.cpp: arms what the environment asks for once a shown dialog
// has been painted (QUORVELA_SCREENSHOT, QUORVELA_EXIT_WHEN_SHOWN); each
// ends the dialog with endWithOk. False when it asks for nothing.
bool ArmShownHook(QWidget* dialog, std::function<void()> endWithOk);
// True once a screenshot could not be saved: the run then ends with 1.
bool ScreenshotFailed();

// display.cpp: the GUI application object on the display or platform the
// environment names; nullptr when there is none or it cannot start, after
// saying so and how to get one on stderr.
std::unique_ptr<QApplication> MakeGuiApplication(int& argc, char** argv);

}  // namespace afx
