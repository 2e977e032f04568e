// The wide formatted print. The format is walked here over UTF-16; each
// numeric conversion is handed to the C library's snprintf with the matching
// narrow directive, so numbers read exactly as the C runtime writes them.
#include "runtime/crt.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "runtime/numeric_locale.h"

namespace {

// Stores what fits into the caller's buffer (leaving room for the zero) and
// counts everything, so one walk serves both the print and the size query.
class Sink {
public:
    Sink(WCHAR* buffer, std::size_t count) : m_buffer(buffer), m_room(buffer && count ? count - 1 : 0) {}

    void Put(WCHAR ch) {
        if (m_total < m_room) m_buffer[m_total] = ch;
        ++m_total;
    }
    void Fill(WCHAR ch, std::size_t n) {
        const std::size_t stored = n < Room() ? n : Room();
        for (std::size_t i = 0; i < stored; ++i) m_buffer[m_total + i] = ch;
        m_total += n;
    }
    // Characters the buffer can still take.
    std::size_t Room() const { return m_total < m_room ? m_room - m_total : 0; }
    void Skip(std::size_t n) { m_total += n; }
    std::size_t Total() const { return m_total; }
    std::size_t Stored() const { return m_total < m_room ? m_total : m_room; }

private:
    WCHAR* m_buffer;
    std::size_t m_room;
    std::size_t m_total = 0;
};

struct Conversion {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = -1;      // -1: none
    int precision = -1;  // -1: none
    enum Size { Default, Short, Long, LongLong } size = Default;
    bool narrow = false;  // h on %c / %s: the argument is narrow text
};

bool IsDigit(WCHAR ch) { return ch >= u'0' && ch <= u'9'; }

// Reads a decimal field of the directive; false when it exceeds int.
bool ReadNumber(const WCHAR*& p, int& value) {
    long long v = 0;
    while (IsDigit(*p)) {
        v = v * 10 + (*p++ - u'0');
        if (v > INT_MAX) return false;
    }
    value = static_cast<int>(v);
    return true;
}

// The narrow directive "%<flags><width>.<precision><length><conv>" for snprintf.
std::string NarrowDirective(const Conversion& s, const char* length, char conv, bool allowAlt) {
    std::string directive = "%";
    if (s.left) directive += '-';
    if (s.plus) directive += '+';
    if (s.space) directive += ' ';
    if (s.alt && allowAlt) directive += '#';
    if (s.zero) directive += '0';
    if (s.width >= 0) directive += std::to_string(s.width);
    if (s.precision >= 0) directive += '.' + std::to_string(s.precision);
    directive += length;
    directive += conv;
    return directive;
}

// Formats one value with snprintf and appends it as UTF-16 (the output of a
// numeric conversion is ASCII). Only what the buffer can still take is
// rendered, so a large width does not cost a large allocation.
template <typename T>
bool PutNumber(Sink& sink, const std::string& directive, T value) {
    NumericLocaleScope numeric;
    const int needed = std::snprintf(nullptr, 0, directive.c_str(), value);
    if (needed < 0) return false;
    const std::size_t shown = std::min<std::size_t>(static_cast<std::size_t>(needed), sink.Room());
    if (shown > 0) {
        std::string text(shown + 1, '\0');
        std::snprintf(text.data(), text.size(), directive.c_str(), value);
        for (std::size_t i = 0; i < shown; ++i) sink.Put(static_cast<unsigned char>(text[i]));
    }
    sink.Skip(static_cast<std::size_t>(needed) - shown);
    return true;
}

// Appends text padded to the directive's width; `length` in UTF-16 units.
template <typename Emit>
void PutPadded(Sink& sink, const Conversion& s, std::size_t length, Emit emit) {
    const std::size_t width = s.width > 0 ? static_cast<std::size_t>(s.width) : 0;
    const std::size_t pad = width > length ? width - length : 0;
    if (!s.left) sink.Fill(u' ', pad);
    emit();
    if (s.left) sink.Fill(u' ', pad);
}

void PutWideText(Sink& sink, const Conversion& s, const WCHAR* text) {
    if (!text) text = u"(null)";
    std::size_t length = 0;
    while (text[length] && (s.precision < 0 || length < static_cast<std::size_t>(s.precision))) ++length;
    PutPadded(sink, s, length, [&] {
        for (std::size_t i = 0; i < length; ++i) sink.Put(text[i]);
    });
}

// Narrow text is in the process locale's multibyte set; a byte that does not
// decode there is shown as the character of its value.
std::u16string WidenNarrow(const char* text) {
    std::u16string wide;
    std::mbstate_t state{};
    const char* p = text;
    std::size_t left = std::strlen(text);
    while (left > 0) {
        wchar_t wc = 0;
        const std::size_t n = std::mbrtowc(&wc, p, left, &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
            wide += static_cast<char16_t>(static_cast<unsigned char>(*p));
            state = std::mbstate_t{};
            ++p, --left;
            continue;
        }
        const auto cp = static_cast<char32_t>(wc);
        if (cp > 0xFFFF) {
            wide += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            wide += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<char16_t>(cp);
        }
        p += n, left -= n;
    }
    return wide;
}

// The walk shared by vswprintf and vscwprintf; false on a malformed directive
// field (a width or precision beyond int).
bool Format(Sink& sink, const WCHAR* format, std::va_list* args) {
    for (const WCHAR* p = format; *p;) {
        if (*p != u'%') {
            sink.Put(*p++);
            continue;
        }
        const WCHAR* start = p++;
        if (*p == u'%') {
            sink.Put(u'%');
            ++p;
            continue;
        }
        Conversion s;
        for (;; ++p) {
            if (*p == u'-') s.left = true;
            else if (*p == u'+') s.plus = true;
            else if (*p == u' ') s.space = true;
            else if (*p == u'#') s.alt = true;
            else if (*p == u'0') s.zero = true;
            else break;
        }
        if (*p == u'*') {
            ++p;
            s.width = va_arg(*args, int);
            if (s.width < 0) {
                if (s.width == INT_MIN) return false;
                s.left = true;
                s.width = -s.width;
            }
        } else if (IsDigit(*p) && !ReadNumber(p, s.width)) {
            return false;
        }
        if (*p == u'.') {
            ++p;
            if (*p == u'*') {
                ++p;
                s.precision = va_arg(*args, int);
                if (s.precision < 0) s.precision = -1;
            } else {
                s.precision = 0;
                if (!ReadNumber(p, s.precision)) return false;
            }
        }
        // The platform's long is 32 bits; ll and I64 take 64.
        if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') p += 3, s.size = Conversion::LongLong;
        else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') p += 3, s.size = Conversion::Long;
        else if (p[0] == u'l' && p[1] == u'l') p += 2, s.size = Conversion::LongLong;
        else if (*p == u'l' || *p == u'w') ++p, s.size = Conversion::Long;
        else if (*p == u'h') ++p, s.size = Conversion::Short, s.narrow = true;

        const WCHAR conv = *p;
        bool ok = true;
        switch (conv) {
        case u'd':
        case u'i': {
            long long v;
            if (s.size == Conversion::LongLong) v = va_arg(*args, long long);
            else if (s.size == Conversion::Short) v = static_cast<short>(va_arg(*args, int));
            else v = static_cast<std::int32_t>(va_arg(*args, int));
            ok = PutNumber(sink, NarrowDirective(s, "ll", 'd', false), v);
            break;
        }
        case u'u':
        case u'x':
        case u'X':
        case u'o': {
            unsigned long long v;
            if (s.size == Conversion::LongLong) v = va_arg(*args, unsigned long long);
            else if (s.size == Conversion::Short) v = static_cast<unsigned short>(va_arg(*args, unsigned));
            else v = static_cast<std::uint32_t>(va_arg(*args, unsigned));
            ok = PutNumber(sink, NarrowDirective(s, "ll", static_cast<char>(conv), conv != u'u'), v);
            break;
        }
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            ok = PutNumber(sink, NarrowDirective(s, "", static_cast<char>(conv), true), va_arg(*args, double));
            break;
        case u'c': {
            const int v = va_arg(*args, int);
            const WCHAR ch = s.narrow ? WidenNarrow(std::string(1, static_cast<char>(v)).c_str())[0]
                                      : static_cast<WCHAR>(v);
            PutPadded(sink, s, 1, [&] { sink.Put(ch); });
            break;
        }
        case u's':
            if (s.narrow) {
                const char* text = va_arg(*args, const char*);
                const std::u16string wide = WidenNarrow(text ? text : "(null)");
                PutWideText(sink, s, wide.c_str());
            } else {
                PutWideText(sink, s, va_arg(*args, const WCHAR*));
            }
            break;
        default:
            // Not a conversion of ours (%n among them): shown as written.
            for (const WCHAR* q = start; q < p; ++q) sink.Put(*q);
            if (*p) sink.Put(*p);
            break;
        }
        if (!ok) return false;
        if (*p) ++p;
    }
    return true;
}

}  // namespace

int vswprintf(WCHAR* buffer, std::size_t count, const WCHAR* format, std::va_list args) {
    if (buffer && count > 0) buffer[0] = 0;
    if (!format || !buffer) return -1;
    Sink sink(buffer, count);
    std::va_list copy;
    va_copy(copy, args);
    const bool ok = Format(sink, format, &copy);
    va_end(copy);
    if (count > 0) buffer[sink.Stored()] = 0;
    if (!ok || sink.Total() >= count || sink.Total() > static_cast<std::size_t>(INT_MAX)) return -1;
    return static_cast<int>(sink.Total());
}

int swprintf(WCHAR* buffer, std::size_t count, const WCHAR* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int n = vswprintf(buffer, count, format, args);
    va_end(args);
    return n;
}

int vscwprintf(const WCHAR* format, std::va_list args) {
    if (!format) return -1;
    Sink sink(nullptr, 0);
    std::va_list copy;
    va_copy(copy, args);
    const bool ok = Format(sink, format, &copy);
    va_end(copy);
    if (!ok || sink.Total() > static_cast<std::size_t>(INT_MAX)) return -1;
    return static_cast<int>(sink.Total());
}
