// The main dialog: the "Test" button and the Integer, Double and String rows,
// each with its field, "Write" and "Read".
#pragma once

#include "classlib/afxwin.h"
#include "resource.h"

class CBusConsoleDlg : public CDialog {
public:
    explicit CBusConsoleDlg(CWnd* pParent = NULL);
    ~CBusConsoleDlg() override;

protected:
    DECLARE_MESSAGE_MAP()
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnTest();
    afx_msg void OnWriteInteger();
    afx_msg void OnReadInteger();
    afx_msg void OnWriteDouble();
    afx_msg void OnReadDouble();
    afx_msg void OnWriteString();
    afx_msg void OnReadString();

    HICON m_hIcon;
    CEdit m_editInteger;
    CEdit m_editDouble;
    CEdit m_editString;
};
