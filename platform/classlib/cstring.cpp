/*
 * CString keeps its text in a std::u16string, and a NULL pointer counts as empty text in every
 * constructor, assignment, append and compare. GetBuffer and ReleaseBuffer hand the caller the
 * string's own storage and then cut it back to a length. Format measures first, then prints with
 * the runtime's wide printf.
 */
#include "classlib/afxstr.h"

#include <algorithm>
#include <cstdarg>

#include "runtime/crt.h"

CString::CString(LPCTSTR text) {
    if (text != nullptr) m_text = text;
}

// Copies exactly length characters, zeros included, so text must hold at least that many; a NULL
// text or a length of zero or less gives the empty string.
CString::CString(LPCTSTR text, int length) {
    if (text != nullptr && length > 0) m_text.assign(text, static_cast<std::size_t>(length));
}

// A repeat of zero or less gives the empty string.
CString::CString(TCHAR ch, int repeat) {
    if (repeat > 0) m_text.assign(static_cast<std::size_t>(repeat), ch);
}

CString& CString::operator=(LPCTSTR text) {
    if (text == nullptr) {
        m_text.clear();
    } else {
        m_text = std::u16string(text);  // a copy first: text may point into m_text
    }
    return *this;
}

LPTSTR CString::GetBuffer() { return GetBuffer(0); }

LPTSTR CString::GetBuffer(int minLength) {
    // The buffer never shrinks the text: "abc" with minLength 10 gives 10 characters, with
    // minLength 2 it keeps 3.
    const std::size_t wanted = std::max<std::size_t>(m_text.size(), minLength > 0 ? static_cast<std::size_t>(minLength) : 0);
    m_bufferLength = wanted;
    m_buffered = true;
    // Room for `wanted` characters and a terminator the caller may write;
    // what lies beyond the text is zero, so ReleaseBuffer(-1) always finds
    // an end inside the buffer.
    m_text.resize(wanted + 1, u'\0');
    return m_text.data();
}

void CString::ReleaseBuffer(int newLength) {
    std::size_t length;
    if (newLength < 0) {
        // -1 cuts at the first zero; the zero-filled tail that GetBuffer added makes sure there is
        // one.
        length = std::char_traits<char16_t>::length(m_text.c_str());
    } else {
        // The limit is the length handed out, not the stored size, which includes the terminator
        // slot: after GetBuffer(10), ReleaseBuffer(20) keeps 10.
        const std::size_t limit = m_buffered ? m_bufferLength : m_text.size();
        length = std::min<std::size_t>(static_cast<std::size_t>(newLength), limit);
    }
    m_text.resize(length);
    m_bufferLength = 0;
    m_buffered = false;
}

void CString::Format(LPCTSTR format, ...) {
    m_text.clear();
    if (format == nullptr) return;
    std::va_list args;
    va_start(args, format);
    std::va_list counting;
    va_copy(counting, args);
    // Counts the characters without writing any. The count uses its own copy of the list because a
    // va_list can be walked only once; a count of zero or a failure leaves the string empty.
    const int needed = vscwprintf(format, counting);
    va_end(counting);
    if (needed > 0) {
        // One more for the terminator; a failed print (written < 0) leaves the string empty.
        std::u16string text(static_cast<std::size_t>(needed) + 1, u'\0');
        const int written = vswprintf(text.data(), text.size(), format, args);
        if (written >= 0) {
            text.resize(static_cast<std::size_t>(written));
            m_text = std::move(text);
        }
    }
    va_end(args);
}

CString& CString::operator+=(const CString& other) {
    m_text += other.m_text;
    return *this;
}

CString& CString::operator+=(LPCTSTR text) {
    if (text != nullptr) m_text += std::u16string(text);
    return *this;
}

CString& CString::operator+=(TCHAR ch) {
    m_text += ch;
    return *this;
}

CString operator+(const CString& a, const CString& b) {
    CString result(a);
    result += b;
    return result;
}

CString operator+(const CString& a, LPCTSTR b) {
    CString result(a);
    result += b;
    return result;
}

CString operator+(LPCTSTR a, const CString& b) {
    CString result(a);
    result += b;
    return result;
}

int CString::Compare(LPCTSTR other) const {
    const std::u16string_view right = other != nullptr ? std::u16string_view(other) : std::u16string_view();
    const int c = std::u16string_view(m_text).compare(right);
    // The raw difference is folded to -1, 0 or 1; NULL compares as the empty string.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
