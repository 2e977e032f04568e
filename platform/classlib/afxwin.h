// The class library: application object, windows, modal dialogs built from
// the resources' dialog templates, data exchange, message boxes, icons and
// the display-orientation relayout helpers. Its windows are Qt widgets, but
// nothing of Qt shows here.
#pragma once

#include <cstddef>
#include <memory>

#include "classlib/afxmsg.h"
#include "classlib/afxstr.h"
#include "core/wintypes.h"

#ifndef NULL
#define NULL nullptr
#endif

// Opaque handles: a window, an icon, a module (its embedded resources).
struct HWND__;
struct HICON__;
struct HINSTANCE__;
using HWND = HWND__*;
using HICON = HICON__*;
using HINSTANCE = HINSTANCE__*;

// Resource names: an ordinal in a pointer's place, or a string.
#define MAKEINTRESOURCE(i) (reinterpret_cast<LPCTSTR>(static_cast<UINT_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<UINT_PTR>(p) >> 16) == 0)

// Dialog end codes and message box answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Message box types: buttons in the low four bits, the icon in the next four.
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0x000000F0;

// Show commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

// WM_SETICON: which of the two icons.
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;

// Window and control styles that dialog templates carry.
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_DISABLED = 0x08000000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u;
inline constexpr DWORD WS_BORDER = 0x00800000u;
inline constexpr DWORD WS_GROUP = 0x00020000u;
inline constexpr DWORD WS_TABSTOP = 0x00010000u;
inline constexpr DWORD DS_FIXEDSYS = 0x0008u;
inline constexpr DWORD DS_SETFONT = 0x0040u;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;
inline constexpr DWORD WS_EX_CAPTIONOKBTN = 0x80000000u;
inline constexpr DWORD BS_PUSHBUTTON = 0x0000u;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001u;
inline constexpr DWORD BS_TYPEMASK = 0x000Fu;
inline constexpr DWORD ES_LEFT = 0x0000u;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080u;
inline constexpr DWORD SS_LEFT = 0x0000u;

#define IDC_STATIC (-1)

class CDataExchange;
class CWnd;
class CWinApp;

class CObject {
public:
    virtual ~CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

protected:
    CObject() = default;
};

class CCmdTarget : public CObject {
public:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // Routes a command (a menu item, a button click) through the maps, own
    // first; TRUE when an entry took it.
    virtual BOOL OnCmdMsg(UINT nID, int nCode);

protected:
    // The first entry for the message in this object's maps, own first.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;
};

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;  // the window, if any, is left to its owner

    HWND m_hWnd = NULL;
    HWND GetSafeHwnd() const { return m_hWnd; }

    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;
    void SetWindowText(LPCTSTR lpszString);

    // WM_SETICON: the big and the small icon are kept apart; returns the
    // previous one of the kind asked for.
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    HICON GetIcon(BOOL bBigIcon) const;

    // The child with this id, or NULL. An object made for a window that has
    // none attached lives as long as that window.
    CWnd* GetDlgItem(int nID) const;
    int GetDlgCtrlID() const;

    BOOL Attach(HWND hWndNew);
    HWND Detach();
    static CWnd* FromHandle(HWND hWnd);

    // Delivers a message to this window's map: WM_COMMAND (id in the low
    // word of wParam, notification in the high word), WM_SIZE (type in
    // wParam, width and height in lParam), WM_SETICON.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    virtual BOOL DestroyWindow();

    // TRUE: from the controls into the members (save), FALSE: the other way.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);

    DECLARE_MESSAGE_MAP()

    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
};

class CEdit : public CWnd {
public:
    CEdit() = default;
    ~CEdit() override = default;
};

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

// At the first exchange attaches the dialog's control nIDC to rControl; a
// control already bound is left as it is.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL);
    ~CDialog() override;

    // Builds the window from the template, runs it until EndDialog, destroys
    // it and returns the end code; -1 when the template cannot be read.
    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int nResult);

    UINT m_nIDHelp;

    DECLARE_MESSAGE_MAP()

    afx_msg void OnSize(UINT nType, int cx, int cy);

    struct ModalState;

private:
    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    std::unique_ptr<ModalState> m_modal;
};

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCTSTR lpszAppName = NULL);
    ~CWinApp() override;

    LPCTSTR m_pszAppName;        // filled in by AfxWinMain when none was given
    LPCTSTR m_pszExeName;        // the executable's file name without folder and extension
    LPCTSTR m_pszRegistryKey;    // as SetRegistryKey left it
    CWnd* m_pMainWnd;
    HINSTANCE m_hInstance;
    LPTSTR m_lpCmdLine;
    int m_nCmdShow;

    virtual BOOL InitApplication();
    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();

    // Keeps the name; nothing is read or written.
    void SetRegistryKey(LPCTSTR lpszRegistryKey);
    // The icon group's images as one icon; NULL when the group is missing.
    HICON LoadIcon(UINT nIDResource) const;
    virtual int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt);

    DECLARE_MESSAGE_MAP()

private:
    friend int AfxWinMain(HINSTANCE, HINSTANCE, LPTSTR, int);
    CString m_strAppName;
    CString m_strExeName;
    CString m_strRegistryKey;
    CString m_strCmdLine;
};

CWinApp* AfxGetApp();
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstResource);
// A module handle for a compiled resource blob (see classlib/module_resources.h).
HINSTANCE AfxModuleFromResources(const unsigned char* data, std::size_t size);
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);
// The name the process gives itself on standard error, known before
// AfxWinMain: the executable's file name without folder and extension.
const char* AfxGetProcessName();
// A short text about this instance, such as the bus it works on. A second
// start of the same executable that finds this one running names it in its
// line on standard error when it differs from its own.
void AfxSetInstanceDescription(LPCTSTR lpszDescription);

// Resolution-aware relayout: the switch, off from the start.
void AfxEnableDRA(BOOL bEnable);
BOOL AfxIsDRAEnabled();

namespace DRA {
enum DisplayMode { Landscape = -1, Square = 0, Portrait = 1 };
DisplayMode GetDisplayMode();
// Moves and sizes the live dialog's controls to the items of the same ids in
// the template; FALSE when the window or the template is not there.
BOOL RelayoutDialog(HINSTANCE hInst, HWND hDlg, LPCWSTR iddTemplate);
BOOL RelayoutDialog(HINSTANCE hInst, HWND hDlg, UINT iddTemplate);
}  // namespace DRA
