// Routing through message maps: a class's own map first, then its base's;
// one id per entry; CDialog's map for IDOK and IDCANCEL.
#include <gtest/gtest.h>

#include <string>

#include "classlib/afxwin.h"

namespace {

// Each handler appends a tag and its arguments here; every case clears it first, so an empty
// string means no handler ran.
std::string g_log;

class CBaseTarget : public CWnd {
protected:
    afx_msg void OnTen() { g_log += "base:10 "; }
    afx_msg void OnTwenty() { g_log += "base:20 "; }
    afx_msg void OnSize(UINT nType, int cx, int cy) {
        g_log += "base:size " + std::to_string(nType) + " " + std::to_string(cx) + " " + std::to_string(cy) + " ";
    }
    DECLARE_MESSAGE_MAP()
};

// The base handles ids 10 and 20 as button clicks, and WM_SIZE.
BEGIN_MESSAGE_MAP(CBaseTarget, CWnd)
    ON_BN_CLICKED(10, &CBaseTarget::OnTen)
    ON_BN_CLICKED(20, &CBaseTarget::OnTwenty)
    ON_WM_SIZE()
END_MESSAGE_MAP()

class CDerivedTarget : public CBaseTarget {
protected:
    afx_msg void OnTwentyHere() { g_log += "derived:20 "; }
    afx_msg void OnThirty() { g_log += "derived:30 "; }
    afx_msg void OnMenu() { g_log += "derived:menu "; }
    afx_msg void OnSize(UINT nType, int cx, int cy) {
        g_log += "derived:size " + std::to_string(nType) + " " + std::to_string(cx) + " " + std::to_string(cy) + " ";
    }
    DECLARE_MESSAGE_MAP()
};

// Id 20 is mapped again here, so a send to a CDerivedTarget shows whether its own map is searched
// before the base's; id 40 is a plain command with no notification code.
BEGIN_MESSAGE_MAP(CDerivedTarget, CBaseTarget)
    ON_BN_CLICKED(20, &CDerivedTarget::OnTwentyHere)
    ON_BN_CLICKED(30, &CDerivedTarget::OnThirty)
    ON_COMMAND(40, &CDerivedTarget::OnMenu)
    ON_WM_SIZE()
END_MESSAGE_MAP()

// A class with an empty map of its own: everything goes to the base.
class CEmptyTarget : public CDerivedTarget {
    DECLARE_MESSAGE_MAP()
};

// Nothing is listed, so every lookup falls straight through to CDerivedTarget's map and then
// further up.
BEGIN_MESSAGE_MAP(CEmptyTarget, CDerivedTarget)
END_MESSAGE_MAP()

struct RouteCase {
    const char* name;
    // Index into the targets array built in each test.
    int target;  // 0 base, 1 derived, 2 empty
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // Exact log text the send must leave; the empty string means the message went unhandled.
    const char* expected;
};

// The cases for ids 29 and 31 show that an entry matches only its own id, and MAKEWPARAM(30, 1)
// shows that a click entry also checks the notification code. For WM_SIZE, MAKELPARAM(240, 294)
// puts 240 in the low word and 294 in the high word, which reach the handler as cx and cy;
// SIZE_RESTORED and SIZE_MAXIMIZED arrive as nType and print as 0 and 2.
TEST(MessageMap, OwnMapFirstThenBaseOneIdPerEntry) {
    const RouteCase cases[] = {
        {"own entry takes the place of the base's", 1, WM_COMMAND, MAKEWPARAM(20, BN_CLICKED), 0, "derived:20 "},
        {"base entry when the own map has none", 1, WM_COMMAND, MAKEWPARAM(10, BN_CLICKED), 0, "base:10 "},
        {"own entry", 1, WM_COMMAND, MAKEWPARAM(30, BN_CLICKED), 0, "derived:30 "},
        {"the id after an entry's", 1, WM_COMMAND, MAKEWPARAM(31, BN_CLICKED), 0, ""},
        {"the id before an entry's", 1, WM_COMMAND, MAKEWPARAM(29, BN_CLICKED), 0, ""},
        {"another notification of a clicked id", 1, WM_COMMAND, MAKEWPARAM(30, 1), 0, ""},
        {"ON_COMMAND", 1, WM_COMMAND, MAKEWPARAM(40, 0), 0, "derived:menu "},
        {"a derived entry is not in the base", 0, WM_COMMAND, MAKEWPARAM(30, BN_CLICKED), 0, ""},
        {"base's own", 0, WM_COMMAND, MAKEWPARAM(20, BN_CLICKED), 0, "base:20 "},
        {"own WM_SIZE replaces the base's", 1, WM_SIZE, SIZE_RESTORED, MAKELPARAM(240, 294), "derived:size 0 240 294 "},
        {"base WM_SIZE", 0, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(320, 214), "base:size 2 320 214 "},
        {"empty map: the base's entries", 2, WM_COMMAND, MAKEWPARAM(20, BN_CLICKED), 0, "derived:20 "},
        {"empty map: two levels up", 2, WM_COMMAND, MAKEWPARAM(10, BN_CLICKED), 0, "base:10 "},
        {"empty map: WM_SIZE", 2, WM_SIZE, 0, MAKELPARAM(1, 2), "derived:size 0 1 2 "},
        {"a message no map names", 1, WM_CLOSE, 0, 0, ""},
    };
    CBaseTarget base;
    CDerivedTarget derived;
    CEmptyTarget empty;
    CWnd* targets[] = {&base, &derived, &empty};
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        // The send goes through a CWnd pointer, so the search starts from the object's own map and
        // not from the pointer's static type.
        targets[c.target]->SendMessage(c.message, c.wParam, c.lParam);
        EXPECT_EQ(g_log, c.expected);
    }
}

TEST(MessageMap, StaticAndVirtualMapsAgreeAndChainToTheRoot) {
    CDerivedTarget derived;
    const CCmdTarget& asBase = derived;
    // The virtual lookup through a base reference must give the same map as the static accessor of
    // the object's real class.
    EXPECT_EQ(asBase.GetMessageMap(), CDerivedTarget::GetThisMessageMap());
    ASSERT_NE(CDerivedTarget::GetThisMessageMap()->pfnGetBaseMap, nullptr);
    EXPECT_EQ(CDerivedTarget::GetThisMessageMap()->pfnGetBaseMap(), CBaseTarget::GetThisMessageMap());
    // Follows pfnGetBaseMap until it is null or returns null, counting each map on the way.
    int depth = 0;
    for (const AFX_MSGMAP* map = CEmptyTarget::GetThisMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
        ++depth;
    EXPECT_EQ(depth, 5);  // empty, derived, base, CWnd, CCmdTarget
}

// CDialog's map sends IDOK and IDCANCEL to the (virtual) OnOK and OnCancel.
class CRecordingDialog : public CDialog {
public:
    // DoModal is never called on this dialog; the test only sends it messages, which are enough to
    // reach its map.
    CRecordingDialog() : CDialog(200) {}
    void OnOK() override { g_log += "OnOK "; }
    void OnCancel() override { g_log += "OnCancel "; }
};

TEST(MessageMap, DialogMapRoutesOkAndCancel) {
    // Only the target field goes unused here, since there is a single dialog.
    const RouteCase cases[] = {
        {"IDOK", 0, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0, "OnOK "},
        {"IDCANCEL", 0, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0, "OnCancel "},
        {"another id", 0, WM_COMMAND, MAKEWPARAM(3, BN_CLICKED), 0, ""},
    };
    CRecordingDialog dialog;
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        dialog.SendMessage(c.message, c.wParam, c.lParam);
        EXPECT_EQ(g_log, c.expected);
    }
}

}  // namespace
