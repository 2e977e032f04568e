// Helpers shared by the fuzz targets: turning fuzz bytes into the tool's
// 16-bit text, choosing the process locale, and formatting as the class
// library's CString::Format does (size first, then print into exactly that).
#pragma once

#include <clocale>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "runtime/crt.h"

namespace fuzz {

inline void Check(bool ok) {
    if (!ok) std::abort();
}

// The bytes as little-endian 16-bit units; a last odd byte is dropped. An
// edit field's text has no zero inside it, so the text ends at the first one.
inline std::u16string Text(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (unit == 0) break;
        text += unit;
    }
    return text;
}

// The multibyte set decides what wcstombs stores: try the plain C locale
// and UTF-8, as a user's environment may give either.
inline void UseLocale(std::uint8_t selector) {
    static const char* const names[] = {"C", "C.UTF-8"};
    std::setlocale(LC_ALL, names[selector & 1]);
    std::setlocale(LC_NUMERIC, "C");
}

// Formats into a heap block of exactly the size asked for, so that a write
// past it is caught, then checks the answer against the size.
inline std::u16string Format(const WCHAR* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int needed = vscwprintf(format, args);
    Check(needed >= 0);
    const std::size_t count = static_cast<std::size_t>(needed) + 1;
    std::unique_ptr<WCHAR[]> buffer(new WCHAR[count]);
    const int stored = vswprintf(buffer.get(), count, format, args);
    va_end(args);
    Check(stored == needed && buffer[count - 1] == 0);
    return std::u16string(buffer.get(), static_cast<std::size_t>(stored));
}

// The same print into a buffer that may be too small: never past `count`,
// always ended, and -1 exactly when the text did not fit.
inline void FormatShort(std::size_t count, const std::u16string& whole, const WCHAR* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::unique_ptr<WCHAR[]> buffer(new WCHAR[count == 0 ? 1 : count]);
    const int stored = vswprintf(buffer.get(), count, format, args);
    va_end(args);
    if (count == 0) return Check(stored == -1);
    if (whole.size() < count) {
        Check(stored == static_cast<int>(whole.size()) && whole == buffer.get());
    } else {
        Check(stored == -1 && buffer[count - 1] == 0 && whole.compare(0, count - 1, buffer.get()) == 0);
    }
}

inline std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += static_cast<char>(c);
    return out;
}

inline bool IsAscii(const std::u16string& text) {
    for (char16_t c : text)
        if (c > 0x7F) return false;
    return true;
}

}  // namespace fuzz
