// The platform runtime's wide-text conversions and formatted print, over the
// platform's 16-bit WCHAR text. Multibyte means the process locale's
// character set (set from the environment at start-up, see RuntimeInitLocale).
#pragma once

#include <cstdarg>
#include <cstddef>
// The C library's own wide functions come first: the standard library takes
// them into std by name, and must not take the 16-bit overloads below along.
#include <cstdlib>
#include <cwchar>

#include "core/wintypes.h"

std::size_t wcslen(const WCHAR* text);

// Base-10 (or any base 2-36) text to a 32-bit number, as the runtime's
// wcstol: leading white space, an optional sign, digits. A value out of
// range gives LONG_MIN or LONG_MAX of the 32-bit LONG.
LONG wcstol(const WCHAR* text, WCHAR** end, int base);
double wcstod(const WCHAR* text, WCHAR** end);

// Wide text to the locale's multibyte form: at most `limit` bytes, a zero byte
// after them only when it still fits. Returns the bytes stored without the
// zero, or (size_t)-1 at a character with no multibyte form (what was stored
// before it stays). With dest == nullptr, counts the bytes needed.
std::size_t wcstombs(char* dest, const WCHAR* src, std::size_t limit);

// Wide formatted print into a buffer of `count` characters, always ended by a
// zero character when count > 0. Conversions: %d %i %u %x %X %o %c %s %g %G %e
// %E %f %%, with flags, width, precision and the l / h size prefixes. %s and
// %c take 16-bit text, as the platform's wide print does. Returns the number
// of characters stored without the zero, or -1 when the text did not fit.
int swprintf(WCHAR* buffer, std::size_t count, const WCHAR* format, ...);
int vswprintf(WCHAR* buffer, std::size_t count, const WCHAR* format, std::va_list args);
// Characters the formatted text needs, without the zero.
int vscwprintf(const WCHAR* format, std::va_list args);

// Sets the runtime's locale from the environment (LANG, LC_ALL, LC_CTYPE).
void RuntimeInitLocale();
