// Test seams of the class library: message boxes answered by a hook instead
// of a person, scripted runs of a modal dialog, and the user's actions on a
// live dialog. Only tests and tools (the screenshot script) use these.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "classlib/afxwin.h"
#include "core/wintypes.h"

class CWnd;
class CDialog;
class QWidget;

// When set, every message box goes to the hook instead of the screen, with
// the text, type and caption the box would show; the hook's result is the
// box's answer. An empty function puts boxes on the screen again.
using MessageBoxHook = std::function<int(LPCTSTR text, UINT type, LPCTSTR caption)>;
void AfxSetMessageBoxHook(MessageBoxHook hook);

// When set, runs once, inside the modal loop of the next dialog that
// DoModal shows, after its OnInitDialog; it may click, type, read and end
// the dialog (EndDialog). Cleared once it has run.
void AfxSetModalScript(std::function<void(CDialog& dialog)> script);

// What a person does to a live dialog, by control id.
void AfxClickButton(CWnd& dialog, int controlId);  // BN_CLICKED through the message map
void AfxTypeText(CWnd& dialog, int controlId, LPCTSTR text);
std::u16string AfxControlText(CWnd& dialog, int controlId);

// The Qt widgets behind a live window and its controls, for tests that
// look at geometry, focus order and icons.
QWidget* AfxWidgetOf(CWnd& window);
QWidget* AfxControlWidget(CWnd& dialog, int controlId);
