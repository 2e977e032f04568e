// Message maps: static tables that bind window messages and control
// notifications to member handlers. A class's own table is searched first,
// then its base's, up to CCmdTarget's.
#pragma once

#include "core/wintypes.h"

class CCmdTarget;

#define afx_msg

using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;

inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;

inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT CN_COMMAND = 0;

// Size types of WM_SIZE.
inline constexpr UINT SIZE_RESTORED = 0;
inline constexpr UINT SIZE_MINIMIZED = 1;
inline constexpr UINT SIZE_MAXIMIZED = 2;

constexpr WORD LOWORD(UINT_PTR value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(UINT_PTR value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr LONG MAKELONG(WORD low, WORD high) {
    return static_cast<LONG>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(l), static_cast<WORD>(h)))))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(l), static_cast<WORD>(h)))))

// How a handler is called.
enum AfxSig : UINT {
    AfxSig_end = 0,  // the end of a table
    AfxSig_vv,       // void Fn()
    AfxSig_vwii,     // void Fn(UINT, int, int): WM_SIZE
};

using AFX_PMSG = void (CCmdTarget::*)();
using AFX_PMSG_SIZE = void (CCmdTarget::*)(UINT, int, int);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // WM_...
    UINT nCode;     // notification code of WM_COMMAND
    UINT nID;       // control id of WM_COMMAND (first and last are equal: one id)
    UINT nLastID;
    AfxSig nSig;
    AFX_PMSG pfn;           // AfxSig_vv
    AFX_PMSG_SIZE pfnSize;  // AfxSig_vwii
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();  // NULL at the root
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                         \
public:                                               \
    static const AFX_MSGMAP* GetThisMessageMap();     \
    const AFX_MSGMAP* GetMessageMap() const override; \
protected:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                              \
        using ThisClass [[maybe_unused]] = theClass;                               \
        using TheBaseClass = baseClass;                                            \
        static const AFX_MSGMAP_ENTRY messageEntries[] = {

#define END_MESSAGE_MAP()                                                          \
            {0, 0, 0, 0, AfxSig_end, nullptr, nullptr}                                      \
        };                                                                         \
        static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &messageEntries[0]}; \
        return &messageMap;                                                        \
    }

#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, CN_COMMAND, static_cast<UINT>(static_cast<WORD>(id)), static_cast<UINT>(static_cast<WORD>(id)), AfxSig_vv, static_cast<AFX_PMSG>(memberFxn), nullptr},

#define ON_BN_CLICKED(id, memberFxn) \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(static_cast<WORD>(id)), static_cast<UINT>(static_cast<WORD>(id)), AfxSig_vv, static_cast<AFX_PMSG>(memberFxn), nullptr},

#define ON_WM_SIZE() \
    {WM_SIZE, 0, 0, 0, AfxSig_vwii, nullptr, static_cast<AFX_PMSG_SIZE>(&ThisClass::OnSize)},
