// CString: the class library's wide string of 16-bit characters.
#pragma once

#include <string>

#include "core/wintypes.h"

class CString {
public:
    CString() = default;
    CString(LPCTSTR text);  // NULL gives the empty string
    CString(LPCTSTR text, int length);
    CString(TCHAR ch, int repeat = 1);
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(LPCTSTR text);

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    TCHAR GetAt(int index) const { return m_text.at(static_cast<std::size_t>(index)); }
    TCHAR operator[](int index) const { return GetAt(index); }

    operator LPCTSTR() const { return m_text.c_str(); }
    LPCTSTR GetString() const { return m_text.c_str(); }

    // A writable buffer of at least minLength characters plus the terminator;
    // ReleaseBuffer(-1) takes the length up to the first zero character,
    // ReleaseBuffer(n) keeps exactly n (clamped to the buffer).
    LPTSTR GetBuffer();
    LPTSTR GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);

    // Wide formatted print ("%d", "%u", "%g", "%s" with 16-bit text, ...).
    // A format the runtime cannot print leaves the string empty.
    void Format(LPCTSTR format, ...);

    CString& operator+=(const CString& other);
    CString& operator+=(LPCTSTR text);
    CString& operator+=(TCHAR ch);
    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, LPCTSTR b);
    friend CString operator+(LPCTSTR a, const CString& b);

    int Compare(LPCTSTR other) const;  // <0, 0, >0 by 16-bit code units
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, LPCTSTR b) { return a.Compare(b) == 0; }
    friend bool operator<(const CString& a, const CString& b) { return a.m_text < b.m_text; }
    friend bool operator<(const CString& a, LPCTSTR b) { return a.Compare(b) < 0; }
    friend bool operator>(const CString& a, LPCTSTR b) { return a.Compare(b) > 0; }
    friend bool operator<=(const CString& a, LPCTSTR b) { return a.Compare(b) <= 0; }
    friend bool operator>=(const CString& a, LPCTSTR b) { return a.Compare(b) >= 0; }

    const std::u16string& str() const { return m_text; }

private:
    std::u16string m_text;
    std::size_t m_bufferLength = 0;  // characters handed out by GetBuffer
    bool m_buffered = false;
};
