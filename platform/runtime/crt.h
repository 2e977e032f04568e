// The platform runtime's wide-text conversions and formatted print, over the
// platform's 16-bit WCHAR text. Multibyte means the process locale's
// character set (set from the environment at start-up, see RuntimeInitLocale).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
// The C library's own wide functions come first: the standard library takes
// them into std by name, and must not take the 16-bit overloads below along.
#include <cstdlib>
#include <cwchar>

#include "core/wintypes.h"

// Units up to the zero; a surrogate pair counts two. A null text has none.
std::size_t wcslen(const WCHAR* text);

// Text to a 32-bit number, as the runtime's wcstol: leading white space, an
// optional sign, digits of the base (2-36; 0 and 16 accept 0x, 0 takes a
// leading 0 as octal). A value out of range gives LONG_MIN or LONG_MAX of the
// 32-bit LONG, with errno ERANGE. No number gives 0 with `end` at the text;
// so does a refused base (errno EINVAL).
LONG wcstol(const WCHAR* text, WCHAR** end, int base);
// The same to a 64-bit number, as the runtime's _wcstoi64: out of range
// INT64_MIN or INT64_MAX, with errno ERANGE.
std::int64_t _wcstoi64(const WCHAR* text, WCHAR** end, int base);
// A decimal number only: after leading white space, an optional sign, digits
// with at most one '.', and an exponent (e or E, an optional sign, digits)
// only when digits follow its letter; '.' whatever the locale. The value is
// the C library's correctly rounded reading of exactly that part, +-HUGE_VAL
// (errno ERANGE) beyond the range of a double; `end` follows it. No hex form,
// no inf, no nan: such text, and text with no digits, gives 0.0 with `end`
// at the text.
double wcstod(const WCHAR* text, WCHAR** end);

// Wide text to the locale's multibyte form: at most `limit` bytes, a zero byte
// after them only when it still fits. A character is stored whole or not at
// all. Returns the bytes stored without the zero, or (size_t)-1 at a
// character with no multibyte form or a lone surrogate (what was stored
// before it stays). With dest == nullptr, counts the bytes the whole text
// needs, whatever the limit.
std::size_t wcstombs(char* dest, const WCHAR* src, std::size_t limit);

// Wide formatted print into a buffer of `count` characters, always ended by a
// zero character when count > 0 and never written past `count`. Conversions:
// %d %i %u %x %X %o %c %s %e %E %f %F %g %G %a %A %%, with the flags - + space
// # 0, width and precision (also *), and the size prefixes h, l (32 bits, as
// the platform's long), ll and I64 (64 bits). %s and %c take 16-bit text, as
// the platform's wide print does; %hs and %hc take narrow text; a null %s
// prints "(null)". Numbers use '.' whatever the locale. Anything else after
// a % (%n among it) is copied as written. Returns the number of characters
// stored without the zero, or -1 when the text did not fit (what fits is
// stored) or the format is malformed. The va_list is not used up: the same
// one may be passed to vscwprintf and then to vswprintf.
int swprintf(WCHAR* buffer, std::size_t count, const WCHAR* format, ...);
int vswprintf(WCHAR* buffer, std::size_t count, const WCHAR* format, std::va_list args);
// Characters the formatted text needs, without the zero; -1 for a malformed
// format.
int vscwprintf(const WCHAR* format, std::va_list args);

// Sets the runtime's locale from the environment (LC_ALL, LC_CTYPE, LANG),
// falling back to "C" when the environment names a locale that does not
// exist. Numbers keep the "C" rules.
void RuntimeInitLocale();
