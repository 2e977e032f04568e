/*
 * A recorder hooks message boxes, answers each with OK and notes it with g_dwAddress and whether
 * the device is open. RunDialog runs the dialog modally as the app's main window, plays a script
 * inside the modal loop, and then puts the previous main window back.
 */
#include "app_fixture.h"

#include "bus_steps.h"

BoxRecorder::BoxRecorder(std::function<bool()> deviceOpen, std::function<void(BoxSeen&)> observe)
    : m_deviceOpen(std::move(deviceOpen)), m_observe(std::move(observe)) {
    // The hook captures this, so the recorder must outlive every box shown; the destructor clears
    // the hook.
    AfxSetMessageBoxHook([this](LPCTSTR text, UINT type, LPCTSTR caption) {
        boxes.push_back({text ? text : u"", type, caption ? caption : u"", g_dwAddress, m_deviceOpen(), 0, {}});
        if (m_observe) m_observe(boxes.back());
        return IDOK;
    });
}

BoxRecorder::~BoxRecorder() { AfxSetMessageBoxHook({}); }

std::vector<std::u16string> BoxRecorder::Texts() const {
    std::vector<std::u16string> texts;
    for (const auto& box : boxes) texts.push_back(box.text);
    return texts;
}

INT_PTR RunDialog(CBusConsoleDlg& dlg, const std::function<void(CDialog&)>& script, bool endAfter) {
    CWnd* savedMain = AfxGetApp()->m_pMainWnd;
    AfxGetApp()->m_pMainWnd = &dlg;
    AfxSetModalScript([&](CDialog& dialog) {
        script(dialog);
        if (endAfter) dialog.EndDialog(IDOK);
    });
    INT_PTR result = dlg.DoModal();
    AfxGetApp()->m_pMainWnd = savedMain;
    return result;
}

INT_PTR RunDialog(const std::function<void(CDialog&)>& script) {
    CBusConsoleDlg dlg(NULL);
    return RunDialog(dlg, script);
}

std::string Narrow(const std::u16string& text) {
    std::string s;
    // Units outside ASCII become '?', which is enough for test trace text.
    for (char16_t c : text) s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}
