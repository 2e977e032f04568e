// What tests and benchmarks do to the class library in place of a person:
// message boxes answered by a hook, scripted runs of a modal dialog, and
// the user's actions on a live dialog. A library of its own
// (platform_classlib_testing) that the tool never links: it watches the
// real windows as they are shown, so the class library keeps no hook.
#pragma once

#include <functional>
#include <string>

#include "classlib/afxwin.h"
#include "core/wintypes.h"

class CWnd;
class CDialog;
class QWidget;

// When set, every message box is answered by the hook as soon as it is up
// (still modal, so the code that showed it has not gone on): the hook gets
// the text, the type the box shows (its buttons and icon, MB_*) and the
// caption, and its result (IDOK ... IDNO) is the box's answer. An empty
// function leaves boxes on the screen again. Boxes need the GUI application
// object; one set before it exists watches it from its start.
using MessageBoxHook = std::function<int(LPCTSTR text, UINT type, LPCTSTR caption)>;
void AfxSetMessageBoxHook(MessageBoxHook hook);

// When set, runs once, inside the modal loop of the next dialog that
// DoModal shows, after its OnInitDialog; it may click, type, read and end
// the dialog (EndDialog). Cleared once that dialog is shown.
void AfxSetModalScript(std::function<void(CDialog& dialog)> script);

// What a person does to a live dialog, by control id.
void AfxClickButton(CWnd& dialog, int controlId);  // BN_CLICKED through the message map
void AfxTypeText(CWnd& dialog, int controlId, LPCTSTR text);
std::u16string AfxControlText(CWnd& dialog, int controlId);

// The Qt widgets behind a live window and its controls, for tests that
// look at geometry, focus order and icons.
QWidget* AfxWidgetOf(CWnd& window);
QWidget* AfxControlWidget(CWnd& dialog, int controlId);
