/*
 * Checks the runtime's wide printf family: swprintf and vswprintf writing into a buffer of a given
 * count, and vscwprintf measuring the length without storing anything. Print formats into a
 * 256-unit buffer and checks that the returned count equals both the stored length and Measure's
 * result, so the writing and measuring paths must agree on every case. PrintInto puts guard units
 * from count onward to catch writes past it. The tests cover each conversion's output, truncation,
 * refused arguments, and one va_list used first for measuring and then for printing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <limits>
#include <string>

#include "runtime/crt.h"

namespace {

// Prints into a buffer with guard characters after `count`, so a write past
// the end shows.
struct Printed {
    // vswprintf's return value: the full length, or -1 when the output did not fit or the call was
    // refused.
    int result;
    std::u16string text;
    bool guardsIntact;
};

constexpr WCHAR kGuard = 0xABCD;

Printed PrintInto(std::size_t count, const WCHAR* format, ...) {
    // Room beyond any count the tests pass, so every unit from count onward starts as a guard and
    // can be checked.
    WCHAR buffer[256 + 8];
    for (auto& ch : buffer) ch = kGuard;
    std::va_list args;
    va_start(args, format);
    const int result = vswprintf(buffer, count, format, args);
    va_end(args);
    bool intact = true;
    // Scans from count to the end of the array, so only the first count units are allowed to
    // change.
    for (std::size_t i = count; i < sizeof buffer / sizeof buffer[0]; ++i) intact = intact && buffer[i] == kGuard;
    // With a count of 0 nothing is stored, not even a zero, so the buffer is not read as a string.
    return {result, count ? std::u16string(buffer) : std::u16string(), intact};
}

int Measure(const WCHAR* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int n = vscwprintf(format, args);
    va_end(args);
    return n;
}

template <typename... Args>
std::u16string Print(const WCHAR* format, Args... args) {
    WCHAR buffer[256];
    const int n = swprintf(buffer, 256, format, args...);
    EXPECT_GE(n, 0);
    EXPECT_EQ(static_cast<std::size_t>(n), wcslen(buffer));
    // Formats the same arguments again through Measure with a fresh va_list; a mismatch means
    // measuring and printing disagree.
    EXPECT_EQ(n, Measure(format, args...));
    return buffer;
}

// %d reads the unsigned argument as a signed int, so values of 2147483648 and above print
// negative, and 4294967295 prints as -1.
TEST(WidePrint, AddressReportIsSigned) {
    struct Case { unsigned value; const char16_t* text; };
    const Case cases[] = {
        {0, u"address 0"}, {80, u"address 80"}, {128, u"address 128"},
        {static_cast<unsigned>(-1), u"address -1"}, {4294967295u, u"address -1"},
        {2147483648u, u"address -2147483648"},
    };
    for (const auto& c : cases) EXPECT_EQ(Print(u"address %d", c.value), c.text) << c.value;
}

TEST(WidePrint, UnsignedDecimal) {
    struct Case { unsigned value; const char16_t* text; };
    const Case cases[] = {
        {0, u"0"}, {258, u"258"}, {4294967295u, u"4294967295"}, {2147483648u, u"2147483648"},
    };
    for (const auto& c : cases) EXPECT_EQ(Print(u"%u", c.value), c.text) << c.value;
}

// %g uses six significant digits and switches to exponent form when the exponent is below -4 or at
// least 6, so 100000 stays plain while 1e6 becomes 1e+06. The exponent always has at least two
// digits.
TEST(WidePrint, GeneralFloat) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double value; const char16_t* text; };
    const Case cases[] = {
        {0.0, u"0"}, {1e308, u"1e+308"}, {3.14159265, u"3.14159"}, {12.5, u"12.5"},
        {inf, u"inf"}, {-inf, u"-inf"}, {std::nan(""), u"nan"}, {1e-5, u"1e-05"},
        {123456789.0, u"1.23457e+08"}, {100000.0, u"100000"}, {1e6, u"1e+06"}, {0.0001, u"0.0001"},
        {-0.0, u"-0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Print(u"%g", c.value), c.text) << c.value;
}

TEST(WidePrint, FlagsWidthPrecisionAndSizes) {
    EXPECT_EQ(Print(u"[%5d|%-5d|%05d]", 42, 42, -42), u"[   42|42   |-0042]");
    EXPECT_EQ(Print(u"[%+d|% d|%+d]", 7, 7, -7), u"[+7| 7|-7]");
    EXPECT_EQ(Print(u"[%x|%X|%#x|%o|%#o|%08X]", 255u, 255u, 255u, 8u, 8u, 0xBEEFu),
              u"[ff|FF|0xff|10|010|0000BEEF]");
    EXPECT_EQ(Print(u"[%.3d|%.0d]", 5, 0), u"[005|]");
    EXPECT_EQ(Print(u"[%*d|%-*d|%.*f]", 4, 1, 3, 2, 2, 3.14159), u"[   1|2  |3.14]");
    EXPECT_EQ(Print(u"[%*d]", -4, 1), u"[1   ]");  // a negative width means '-'
    EXPECT_EQ(Print(u"[%.*f]", -1, 1.5), u"[1.500000]");  // a negative precision is none
    EXPECT_EQ(Print(u"[%e|%E|%.2f|%G|%#g]", 12.5, 12.5, 2.005, 1e-10, 1.0),
              u"[1.250000e+01|1.250000E+01|2.00|1E-10|1.00000]");
    // h narrows to short, so 65537 wraps to 1 both as signed and as unsigned short.
    EXPECT_EQ(Print(u"[%hd|%hu]", 65537, 65535 + 2), u"[1|1]");
    EXPECT_EQ(Print(u"[%ld|%lu]", static_cast<LONG>(-5), static_cast<ULONG>(5)), u"[-5|5]");
    // %I64d and %I64u take 64-bit arguments, just as the ll forms do.
    EXPECT_EQ(Print(u"[%lld|%I64d|%I64u|%llx]", -9000000000LL, 9000000000LL, 18446744073709551615ULL,
                    0x123456789ULL),
              u"[-9000000000|9000000000|18446744073709551615|123456789]");
}

TEST(WidePrint, TextAndCharacters) {
    EXPECT_EQ(Print(u"%s", u""), u"");
    // %s and %ls both take wide strings here; %hs is the form that takes a narrow one.
    EXPECT_EQ(Print(u"[%s|%ls|%5s|%-5s|%.2s]", u"ab", u"cd", u"ef", u"gh", u"ijkl"), u"[ab|cd|   ef|gh   |ij]");
    EXPECT_EQ(Print(u"%s", u"\u00e9\u4e2d\U0001F600"), u"\u00e9\u4e2d\U0001F600");
    EXPECT_EQ(Print(u"%hs", "narrow"), u"narrow");
    // Null strings of either width print as (null) instead of being read.
    EXPECT_EQ(Print(u"[%s|%hs]", static_cast<const WCHAR*>(nullptr), static_cast<const char*>(nullptr)),
              u"[(null)|(null)]");
    EXPECT_EQ(Print(u"[%c|%3c|%-3c|%c]", u'A', u'b', u'c', 0x00E9), u"[A|  b|c  |\u00e9]");
}

TEST(WidePrint, LiteralsPercentAndUnknownConversions) {
    EXPECT_EQ(Print(u"100%% sure"), u"100% sure");
    EXPECT_EQ(Print(u"plain \u00e9 text"), u"plain \u00e9 text");
    // Unknown conversions, %n among them, are shown as written and take no argument.
    EXPECT_EQ(Print(u"[%q|%5k|%n|%d]", 3), u"[%q|%5k|%n|3]");
    // A trailing % or an unfinished spec is copied out as written.
    EXPECT_EQ(Print(u"end %"), u"end %");
    EXPECT_EQ(Print(u"end %-5"), u"end %-5");
}

// count includes the terminating zero. 41 units hold all 40 x's; a count of 40 or less stores
// count-1 units plus the zero and returns -1.
TEST(WidePrint, TruncatesWithinCountAndEndsWithZero) {
    const std::u16string longText(40, u'x');
    struct Case { std::size_t count; int result; std::size_t stored; };
    const Case cases[] = {
        {1, -1, 0}, {8, -1, 7}, {40, -1, 39}, {41, 40, 40}, {200, 40, 40},
    };
    for (const auto& c : cases) {
        const Printed p = PrintInto(c.count, u"%s", longText.c_str());
        EXPECT_EQ(p.result, c.result) << c.count;
        EXPECT_EQ(p.text, longText.substr(0, c.stored)) << c.count;
        EXPECT_TRUE(p.guardsIntact) << c.count;
    }
    // Numbers and padding are cut at the same place.
    const Printed n = PrintInto(5, u"%d|%10d", 123456, 7);
    EXPECT_EQ(n.result, -1);
    EXPECT_EQ(n.text, u"1234");
    EXPECT_TRUE(n.guardsIntact);
    const Printed pad = PrintInto(6, u"ab%20s", u"z");
    EXPECT_EQ(pad.text, u"ab   ");
    EXPECT_TRUE(pad.guardsIntact);
}

TEST(WidePrint, NothingIsWrittenForACountOfZero) {
    const Printed p = PrintInto(0, u"abc");
    EXPECT_EQ(p.result, -1);
    EXPECT_TRUE(p.guardsIntact);
}

TEST(WidePrint, BadArgumentsAreRefused) {
    WCHAR buffer[4] = {u'q', u'q', u'q', u'q'};
    // A null format is refused with -1 but still leaves an empty string in the buffer.
    EXPECT_EQ(swprintf(buffer, 4, nullptr), -1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(Measure(nullptr), -1);
    // A width beyond int is malformed.
    EXPECT_EQ(swprintf(buffer, 4, u"%99999999999d", 1), -1);
    // buffer[3] keeping its q shows that no output reached the end of the buffer for the refused
    // width.
    EXPECT_EQ(buffer[3], u'q');
}

TEST(WidePrint, MeasuresWithoutStoring) {
    struct Case { const WCHAR* format; int size; };
    EXPECT_EQ(Measure(u""), 0);
    EXPECT_EQ(Measure(u"address %d", 128), 11);
    // The 8 units of "address " plus the 11 of -2147483648 give 19.
    EXPECT_EQ(Measure(u"address %d", -2147483647 - 1), 19);
    EXPECT_EQ(Measure(u"%s", std::u16string(1000, u'y').c_str()), 1000);
    // 1e308 prints as 1e+308, which is six units.
    EXPECT_EQ(Measure(u"%g", 1e308), 6);
    // A wide field costs no storage to measure.
    EXPECT_EQ(Measure(u"%1000000d", 1), 1000000);
}

// vscwprintf must leave the caller's va_list usable, so vswprintf can read the same arguments
// afterwards, and both must report the same length.
TEST(WidePrint, LeavesTheCallersArgumentsForASecondPass) {
    auto twice = [](const WCHAR* format, ...) {
        std::va_list args;
        va_start(args, format);
        const int size = vscwprintf(format, args);
        WCHAR buffer[32];
        const int n = vswprintf(buffer, 32, format, args);
        va_end(args);
        EXPECT_EQ(size, n);
        return std::u16string(buffer);
    };
    EXPECT_EQ(twice(u"%d-%s", 12, u"ab"), u"12-ab");
}

}  // namespace
