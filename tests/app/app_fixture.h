// What the app tests share: running the main dialog with a script of what
// the user does, and noting every message box with the bus state.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bus_console_dlg.h"
#include "classlib_testing.h"
#include "core/wintypes.h"

struct BoxSeen {
    std::u16string text;
    UINT type = 0;
    std::u16string caption;
    DWORD address = 0;  // g_dwAddress while the box is up
    bool deviceOpen = false;
    // Filled by the recorder's observer, when it has one.
    std::size_t busCallsBefore = 0;  // calls the driver had seen when the box came up
    std::u16string fieldText;        // a field of the dialog while the box is up
};

// Notes every box and answers OK; `deviceOpen` tells whether "I2C2:" is held;
// `observe` may note more of the moment in the box's record.
class BoxRecorder {
public:
    explicit BoxRecorder(std::function<bool()> deviceOpen = [] { return false; },
                         std::function<void(BoxSeen&)> observe = {});
    ~BoxRecorder();
    std::vector<BoxSeen> boxes;
    std::vector<std::u16string> Texts() const;

private:
    std::function<bool()> m_deviceOpen;
    std::function<void(BoxSeen&)> m_observe;
};

// Runs `dlg` modally as the main window, playing `script` inside the modal
// loop; then ends it with IDOK when `endAfter`. Returns DoModal's result.
INT_PTR RunDialog(CBusConsoleDlg& dlg, const std::function<void(CDialog&)>& script, bool endAfter = true);
// The same with a fresh CBusConsoleDlg.
INT_PTR RunDialog(const std::function<void(CDialog&)>& script);

// The dialog's protected parts, for the tests that look inside.
class CBusConsoleDlgProbe : public CBusConsoleDlg {
public:
    using CBusConsoleDlg::CBusConsoleDlg;
    using CBusConsoleDlg::m_editDouble;
    using CBusConsoleDlg::m_editInteger;
    using CBusConsoleDlg::m_editString;
    using CBusConsoleDlg::m_hIcon;
};

std::string Narrow(const std::u16string& text);
