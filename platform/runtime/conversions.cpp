// The runtime's wide conversions over 16-bit text, on the C library's own.
#include "runtime/crt.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "runtime/numeric_locale.h"

namespace {

// The text one unit per wchar_t. A number and the white space before it are
// all in the basic plane, so a position here is the same position in the
// 16-bit text; a surrogate unit is neither a digit nor a space and stops
// the C library's scan as any other character does.
std::vector<wchar_t> Units(const WCHAR* text) {
    std::vector<wchar_t> units;
    for (const WCHAR* p = text; *p; ++p) units.push_back(static_cast<wchar_t>(*p));
    units.push_back(L'\0');
    return units;
}

WCHAR* At(const WCHAR* text, const std::vector<wchar_t>& units, const wchar_t* end) {
    return const_cast<WCHAR*>(text + (end - units.data()));
}

}  // namespace

std::size_t wcslen(const WCHAR* text) {
    if (!text) return 0;
    std::size_t n = 0;
    while (text[n]) ++n;
    return n;
}

namespace {

// The C library's wcstoll on the 16-bit text: bases 2-36, or 0 for the
// base the text's own prefix gives; beyond the 64-bit range the nearest
// bound with errno ERANGE.
long long ToLongLong(const WCHAR* text, WCHAR** end, int base) {
    if (!text) {
        if (end) *end = nullptr;
        return 0;
    }
    // The C library leaves `end` unset for a base it refuses.
    if (base != 0 && (base < 2 || base > 36)) {
        errno = EINVAL;
        if (end) *end = const_cast<WCHAR*>(text);
        return 0;
    }
    const std::vector<wchar_t> units = Units(text);
    wchar_t* stop = nullptr;
    const long long value = std::wcstoll(units.data(), &stop, base);
    if (end) *end = At(text, units, stop);
    return value;
}

}  // namespace

LONG wcstol(const WCHAR* text, WCHAR** end, int base) {
    const long long value = ToLongLong(text, end, base);
    // Beyond the 32-bit range the runtime answers with the nearest bound.
    if (value > INT32_MAX) {
        errno = ERANGE;
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        errno = ERANGE;
        return INT32_MIN;
    }
    return static_cast<LONG>(value);
}

std::int64_t _wcstoi64(const WCHAR* text, WCHAR** end, int base) { return ToLongLong(text, end, base); }

double wcstod(const WCHAR* text, WCHAR** end) {
    if (!text) {
        if (end) *end = nullptr;
        return 0.0;
    }
    // White space as the process locale knows it.
    const WCHAR* p = text;
    while (*p && std::iswspace(static_cast<std::wint_t>(*p))) ++p;
    // The decimal number only: a sign, digits with at most one point, and an
    // exponent only when digits follow its letter. No hex form, no inf, no nan.
    auto digit = [](WCHAR c) { return c >= u'0' && c <= u'9'; };
    const WCHAR* q = p;
    if (*q == u'+' || *q == u'-') ++q;
    std::size_t digits = 0;
    for (; digit(*q); ++q) ++digits;
    if (*q == u'.') {
        ++q;
        for (; digit(*q); ++q) ++digits;
    }
    if (digits == 0) {
        if (end) *end = const_cast<WCHAR*>(text);
        return 0.0;
    }
    if (*q == u'e' || *q == u'E') {
        const WCHAR* e = q + 1;
        if (*e == u'+' || *e == u'-') ++e;
        if (digit(*e)) {
            while (digit(*e)) ++e;
            q = e;
        }
    }
    // The C library rounds exactly that text, in the "C" numeric rules; it
    // gives +-HUGE_VAL (errno ERANGE) beyond the range of a double.
    std::string number;
    for (const WCHAR* c = p; c != q; ++c) number += static_cast<char>(*c);
    double value;
    {
        NumericLocaleScope numeric;
        value = std::strtod(number.c_str(), nullptr);
    }
    if (end) *end = const_cast<WCHAR*>(q);
    return value;
}

std::size_t wcstombs(char* dest, const WCHAR* src, std::size_t limit) {
    constexpr std::size_t failed = static_cast<std::size_t>(-1);
    if (!src) return failed;
    std::mbstate_t state{};
    std::size_t stored = 0;
    char bytes[MB_LEN_MAX];
    for (const WCHAR* p = src;; ++p) {
        char32_t cp = *p;
        if (cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            return failed;
        }
        if (cp == 0) {
            if (dest && stored < limit) dest[stored] = '\0';
            return stored;
        }
        const std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(cp), &state);
        if (n == failed) return failed;
        if (dest) {
            // A character is stored whole or not at all.
            if (n > limit - stored) return stored;
            for (std::size_t i = 0; i < n; ++i) dest[stored + i] = bytes[i];
        }
        stored += n;
    }
}

void RuntimeInitLocale() {
    if (!std::setlocale(LC_ALL, "")) std::setlocale(LC_ALL, "C");
    std::setlocale(LC_NUMERIC, "C");
}
