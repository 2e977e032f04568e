/*
 * Checks the runtime's UTF-16 conversion functions: wcslen, wcstol and _wcstoi64 parsing that
 * clamps to the type's bounds, wcstod that stays decimal-only and ignores the locale, and wcstombs
 * that converts in the current LC_CTYPE with a byte limit. Each table test runs its cases through
 * the function and checks both the value and how far the end pointer moved, so a parse that
 * returns the right number but consumes the wrong text still fails. InLocale switches the process
 * locale for one test and restores it in its destructor, so locale-dependent tests do not leak
 * into later ones. The last test drives RuntimeInitLocale through the LC_ALL environment variable
 * and then restores both the variable and the locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/crt.h"

namespace {

TEST(Wcslen, CountsUnitsUpToTheZero) {
    EXPECT_EQ(wcslen(u""), 0u);
    EXPECT_EQ(wcslen(u"abc"), 3u);
    EXPECT_EQ(wcslen(u"\U0001F600"), 2u);  // a surrogate pair is two units
    // A null string is measured as empty rather than read.
    EXPECT_EQ(wcslen(static_cast<const WCHAR*>(nullptr)), 0u);
}

TEST(Wcstol, Base10AsTheIntegerRowUsesIt) {
    // endAt is the number of units consumed, where *end must point; 0 means no number was found
    // and end stays at the start, and u"0x10" in base 10 consumes only the 0.
    struct Case { const char16_t* text; LONG value; std::size_t endAt; };
    const Case cases[] = {
        {u"", 0, 0}, {u"0", 0, 1}, {u"258", 258, 3}, {u"2147483647", 2147483647, 10},
        {u"-1", -1, 2}, {u"-2147483648", -2147483647 - 1, 11}, {u"  42abc", 42, 4}, {u"abc", 0, 0},
        {u"0x10", 0, 1}, {u"+7", 7, 2}, {u"\t\n 5", 5, 4}, {u"   ", 0, 0}, {u"-", 0, 0}, {u"+-3", 0, 0},
        // Beyond the 32-bit range: the nearest bound, the whole number taken.
        {u"2147483648", 2147483647, 10}, {u"4294967295", 2147483647, 10},
        {u"-2147483649", -2147483647 - 1, 11}, {u"99999999999", 2147483647, 11},
        {u"-99999999999999999999999", -2147483647 - 1, 24},
        // Characters outside the basic plane or ASCII end the number.
        {u"12\U0001F600", 12, 2}, {u"7\u00e9", 7, 1}, {u"\U0001F6003", 0, 0},
    };
    for (const auto& c : cases) {
        // Reset for each case so that a call which never writes end cannot pass on a pointer left
        // over from the previous case.
        WCHAR* end = nullptr;
        EXPECT_EQ(wcstol(c.text, &end, 10), c.value) << std::string(c.text, c.text + wcslen(c.text)).size();
        EXPECT_EQ(end - c.text, static_cast<std::ptrdiff_t>(c.endAt));
        EXPECT_EQ(wcstol(c.text, nullptr, 10), c.value);  // no end asked for
    }
}

// Base 0 takes the base from the prefix, so 0x gives 16 and a leading 0 gives 8, and u"010" reads
// as 8. Bases 1 and 37 give 0 with end at the start. u"0xFFFFFFFF" is 4294967295, which is above
// LONG's maximum, so it clamps to 2147483647 while still consuming all ten units.
TEST(Wcstol, OtherBases) {
    struct Case { const char16_t* text; int base; LONG value; std::size_t endAt; };
    const Case cases[] = {
        {u"0x10", 16, 16, 4}, {u"0x10", 0, 16, 4}, {u"ff", 16, 255, 2}, {u"010", 0, 8, 3},
        {u"101", 2, 5, 3}, {u"z", 36, 35, 1}, {u"0xFFFFFFFF", 16, 2147483647, 10},
        {u"0x", 16, 0, 1}, {u"12", 1, 0, 0}, {u"12", 37, 0, 0},
    };
    for (const auto& c : cases) {
        WCHAR* end = nullptr;
        EXPECT_EQ(wcstol(c.text, &end, c.base), c.value) << c.base;
        EXPECT_EQ(end - c.text, static_cast<std::ptrdiff_t>(c.endAt)) << c.base;
    }
}

// _wcstoi64 keeps wcstol's rules with 64-bit bounds, so values that wcstol clamps, such as
// 4294967295, come back exact here; clamping starts only past INT64_MAX or INT64_MIN.
TEST(Wcstoi64, Base10ToTheEnds64BitRange) {
    struct Case { const char16_t* text; std::int64_t value; std::size_t endAt; };
    const Case cases[] = {
        {u"", 0, 0}, {u"  42abc", 42, 4}, {u"-1", -1, 2}, {u"0x10", 0, 1}, {u"abc", 0, 0},
        {u"4294967295", 4294967295, 10}, {u"-2147483649", -2147483649, 11}, {u"99999999999", 99999999999, 11},
        {u"9223372036854775807", INT64_MAX, 19}, {u"-9223372036854775808", INT64_MIN, 20},
        // Beyond the 64-bit range: the nearest bound, the whole number taken.
        {u"9223372036854775808", INT64_MAX, 19}, {u"-99999999999999999999999", INT64_MIN, 24},
    };
    for (const auto& c : cases) {
        WCHAR* end = nullptr;
        EXPECT_EQ(_wcstoi64(c.text, &end, 10), c.value) << c.value;
        EXPECT_EQ(end - c.text, static_cast<std::ptrdiff_t>(c.endAt)) << c.value;
    }
    // end starts non-null, so the check below shows that a null text writes null back into it
    // rather than leaving it unchanged.
    WCHAR* end = reinterpret_cast<WCHAR*>(1);
    EXPECT_EQ(_wcstoi64(static_cast<const WCHAR*>(nullptr), &end, 10), 0);
    EXPECT_EQ(end, nullptr);
    // A null end pointer is also accepted with a non-decimal base.
    EXPECT_EQ(_wcstoi64(u"ff", nullptr, 16), 255);
}

TEST(Wcstol, NullTextGivesZero) {
    // Non-null start value, so the null written back is observable.
    WCHAR* end = reinterpret_cast<WCHAR*>(1);
    EXPECT_EQ(wcstol(static_cast<const WCHAR*>(nullptr), &end, 10), 0);
    EXPECT_EQ(end, nullptr);
}

// Only decimal text parses: a hex float stops after its leading 0, and inf and nan words give no
// number. Overflow returns a signed infinity, as 1e309 and the 400 nines do. Underflow, as in
// 1e-400, gives a zero that keeps its sign. An exponent letter counts only when digits follow it.
TEST(Wcstod, AsTheDoubleRowUsesIt) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::u16string digits400(400, u'9');
    struct Case { std::u16string text; double value; std::size_t endAt; };
    const Case cases[] = {
        {u"", 0.0, 0}, {u"abc", 0.0, 0}, {u"12.5 V", 12.5, 4}, {u"1e308", 1e308, 5},
        {u"1e309", inf, 5}, {u"-1e309", -inf, 6}, {digits400, inf, 400}, {u"3.14159265", 3.14159265, 10},
        {u"  .5", 0.5, 4}, {u"5.", 5.0, 2}, {u"  -2.5e3 V", -2500.0, 8}, {u"+.5e-1", 0.05, 6},
        {u"1.5e-3x", 0.0015, 6}, {u"1E2", 100.0, 3},
        // No digits: no number.
        {u".", 0.0, 0}, {u"-", 0.0, 0}, {u"+", 0.0, 0}, {u"-.", 0.0, 0}, {u"e5", 0.0, 0}, {u"   ", 0.0, 0},
        // An exponent letter without digits after it is not part of the number.
        {u"1e", 1.0, 1}, {u"1e+", 1.0, 1}, {u"1.5e+", 1.5, 3}, {u"2e-x", 2.0, 1}, {u"1e1.5", 10.0, 3},
        // Decimal only: hex forms stop at the x, inf and nan are no number.
        {u"0x10", 0.0, 1}, {u"0x1p4", 0.0, 1}, {u"-0x1p4", -0.0, 2}, {u"inf", 0.0, 0}, {u"Infinity", 0.0, 0},
        {u"-inf", 0.0, 0}, {u"nan", 0.0, 0}, {u"-nan", 0.0, 0}, {u"nan(0x12)", 0.0, 0},
        {u"12,5", 12.0, 2}, {u"2\U0001F600", 2.0, 1}, {u"\u00e9", 0.0, 0}, {u"1e-400", 0.0, 6},
        {u"1.2.3", 1.2, 3}, {u"--1", 0.0, 0},
        // A minus sign before a zero keeps the sign bit.
        {u"-0", -0.0, 2}, {u"-0.0e5", -0.0, 6}, {u"-1e-400", -0.0, 7},
    };
    for (const auto& c : cases) {
        // Labels every failure in this iteration with the case's text, narrowed unit by unit and
        // cut to 40 units so the 400-digit case stays readable.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()).substr(0, 40));
        WCHAR* end = nullptr;
        const double value = wcstod(c.text.c_str(), &end);
        EXPECT_EQ(value, c.value);
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is checked on its own for the
        // negative-zero cases.
        EXPECT_EQ(std::signbit(value), std::signbit(c.value));
        EXPECT_EQ(end - c.text.c_str(), static_cast<std::ptrdiff_t>(c.endAt));
        EXPECT_EQ(wcstod(c.text.c_str(), nullptr), c.value);  // no end asked for
    }
}

TEST(Wcstod, NullTextGivesZero) {
    WCHAR* end = reinterpret_cast<WCHAR*>(1);
    EXPECT_EQ(wcstod(static_cast<const WCHAR*>(nullptr), &end), 0.0);
    EXPECT_EQ(end, nullptr);
}

TEST(Wcstod, ByteFormOfTheDoubleRowTexts) {
    // What reaches the device is the double's memory form.
    double value = wcstod(u"1e308", nullptr);
    const unsigned char large[8] = {0xA0, 0xC8, 0xEB, 0x85, 0xF3, 0xCC, 0xE1, 0x7F};
    EXPECT_EQ(std::memcmp(&value, large, 8), 0);
    value = wcstod(u"1e309", nullptr);
    const unsigned char infinity[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x7F};
    EXPECT_EQ(std::memcmp(&value, infinity, 8), 0);
}

// Sets a locale for one test and restores the one before.
class InLocale {
public:
    // The name is copied into m_saved before anything changes, because the string setlocale
    // returns may be overwritten by the next setlocale call.
    explicit InLocale(const char* name) : m_saved(std::setlocale(LC_ALL, nullptr)) {
        // A failed setlocale leaves the locale unchanged, so tests assert on Set() before they
        // rely on the new locale.
        m_set = std::setlocale(LC_ALL, name) != nullptr;
    }
    // Restores the saved name even when Set() is false; in that case it just reapplies the
    // unchanged locale.
    ~InLocale() { std::setlocale(LC_ALL, m_saved.c_str()); }
    bool Set() const { return m_set; }

private:
    std::string m_saved;
    bool m_set = false;
};

// With a comma as the locale's decimal point, both parsing and printing still use a dot, so the
// runtime's number text does not depend on the user's locale.
TEST(Wcstod, DecimalPointIsADotWhateverTheNumericLocale) {
    // The test set-up makes this locale and names its folder in LOCPATH.
    InLocale comma("de_DE.UTF-8");
    ASSERT_TRUE(comma.Set()) << "no de_DE.UTF-8 locale: run through ctest, which sets LOCPATH to the build's";
    // Confirms that the decimal point really changed, so a pass below cannot come from a locale
    // that stayed as it was.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(wcstod(u"12.5", nullptr), 12.5);
    WCHAR buffer[16];
    swprintf(buffer, 16, u"%g", 12.5);
    EXPECT_EQ(std::u16string(buffer), u"12.5");
}

// wcstombs reports a failed conversion as size_t(-1).
constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

// One wcstombs case: the return value expected and the exact bytes that must be in the buffer
// afterwards.
struct MbCase {
    const char16_t* text;
    std::size_t result;
    std::string stored;  // bytes within the limit, the zero included when there is one
};

// Converts into ten bytes followed by guards, and checks what was stored.
void ExpectConverted(const MbCase& c) {
    char buffer[16];
    // Fills the whole buffer with guards, so any byte written beyond the expected ones, including
    // past the limit of 10, shows up.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(wcstombs(buffer, c.text, 10), c.result);
    EXPECT_EQ(std::string(buffer, c.stored.size()), c.stored);
    // Every byte from the end of the expected bytes to the end of the 16-byte buffer must still be
    // a guard.
    for (std::size_t i = c.stored.size(); i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << "byte " << i;
}

// When the text fits with room to spare, the terminating zero is stored but not counted, so nine
// digits return 9. At exactly 10 bytes no zero is written. On a lone surrogate the result is
// kFailed, but the bytes already converted stay in the buffer.
TEST(Wcstombs, Utf8WithTheLimitOfTen) {
    InLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.Set());
    using namespace std::string_literals;
    const MbCase cases[] = {
        {u"", 0, "\0"s},
        {u"123456789", 9, "123456789\0"s},
        {u"1234567890", 10, "1234567890"},
        {u"12345678901", 10, "1234567890"},
        {u"\u00e9\u00e8\u00ea", 6, "\xc3\xa9\xc3\xa8\xc3\xaa\0"s},
        // A character that ends at the limit fits; one that would end past it is left out whole.
        {u"12345678\u00e9", 10, "12345678\xc3\xa9"},
        {u"123456789\u00e9", 9, "123456789"},
        {u"\U0001F600", 4, "\xf0\x9f\x98\x80\0"s},
        {u"1234567\U0001F600", 7, "1234567"},
        // A lone surrogate has no form: what came before it stays.
        {u"ab\xd800z", kFailed, "ab"},
        {u"ab\xdc00", kFailed, "ab"},
        {u"ab\xd800", kFailed, "ab"},
    };
    for (const auto& c : cases) ExpectConverted(c);
}

// With a null destination, wcstombs returns the full converted length whatever the limit; é takes
// 2 bytes and the emoji 4, which gives 6.
TEST(Wcstombs, CountsWithoutADestination) {
    InLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.Set());
    EXPECT_EQ(wcstombs(nullptr, u"", 0), 0u);
    EXPECT_EQ(wcstombs(nullptr, u"12345678901", 10), 11u);  // the limit is for storing only
    EXPECT_EQ(wcstombs(nullptr, u"\u00e9\U0001F600", 0), 6u);
    // Counting still fails on an unpaired high surrogate at the end of the text, and a null text
    // also fails rather than counting as empty.
    EXPECT_EQ(wcstombs(nullptr, u"a\xdbff", 10), kFailed);
    EXPECT_EQ(wcstombs(nullptr, static_cast<const WCHAR*>(nullptr), 10), kFailed);
}

// In the C locale only ASCII has a multibyte form, so é and the euro sign fail after storing
// whatever ASCII came before them.
TEST(Wcstombs, NoFormInTheCLocale) {
    InLocale plain("C");
    ASSERT_TRUE(plain.Set());
    using namespace std::string_literals;
    const MbCase cases[] = {
        {u"plain", 5, "plain\0"s},
        {u"ab\u00e9", kFailed, "ab"},
        {u"\u20ac", kFailed, ""},
    };
    for (const auto& c : cases) ExpectConverted(c);
}

// A limit of 0 stores nothing, not even the terminating zero, so byte keeps its '#'.
TEST(Wcstombs, ALimitOfZeroStoresNothing) {
    char byte = '#';
    EXPECT_EQ(wcstombs(&byte, u"abc", 0), 0u);
    EXPECT_EQ(wcstombs(&byte, u"", 0), 0u);
    EXPECT_EQ(byte, '#');
}

// An unknown LC_ALL leaves LC_CTYPE at C without failing, and a valid one sets only the character
// type. LC_NUMERIC stays C in both cases, so number formatting never follows the locale.
TEST(RuntimeInitLocale, FallsBackQuietlyAndKeepsCNumbers) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* lcAll = std::getenv("LC_ALL");
    // The value is copied because the pointer from getenv may not stay valid across the setenv
    // calls below.
    const std::string savedLcAll = lcAll ? lcAll : "";
    setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    RuntimeInitLocale();
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");

    setenv("LC_ALL", "C.UTF-8", 1);
    RuntimeInitLocale();
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char bytes[4] = {};
    // Under C.UTF-8, é becomes two bytes, which shows that the character-type locale really took
    // effect.
    EXPECT_EQ(wcstombs(bytes, u"\u00e9", 4), 2u);

    // Puts LC_ALL back as it was found, unsetting it if it was absent, so later tests see the same
    // environment.
    if (lcAll) setenv("LC_ALL", savedLcAll.c_str(), 1);
    else unsetenv("LC_ALL");
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
