// The Double row's conversions and its repeated write: the eight bytes a
// text becomes on the device, the text eight bytes become in the field, and
// how many attempts a refusing device gets.
#include <gtest/gtest.h>

#include "bus_steps.h"
#include "item_codec.h"
#include "row_fixture.h"

namespace {

struct DoubleWriteCase {
    const char* name;
    const char16_t* text;
    const char* bytes;
};

// Names each instance by its case name, so a failing run prints "Empty" or "Pi" rather than a dump
// of the struct.
void PrintTo(const DoubleWriteCase& c, std::ostream* os) { *os << c.name; }

class DoubleWriteTest : public ::testing::TestWithParam<DoubleWriteCase> {};

// One write case: the text typed into the Double field, and the eight bytes expected on the bus,
// as spaced hex pairs in the order they are sent.
TEST_P(DoubleWriteTest, SendsTheTextsNumberLeastSignificantByteFirst) {
    const auto& c = GetParam();
    // An empty script lets every write succeed, so the row should send exactly one write of the
    // converted text.
    RowRun run = RunRow(BusScript{}, IDC_EDIT_DOUBLE, c.text, IDC_WRITE_DOUBLE);
    ASSERT_EQ(Writes(run).size(), 1u);
    EXPECT_EQ(Hex(Writes(run)[0]), c.bytes);
    // Writing must not rewrite the field: the text stays as typed, even when it parsed to zero or
    // to an infinity.
    EXPECT_EQ(run.field, c.text);
}

// PiAsShown is the text Read gives back for the Pi bytes, and it writes different low bytes than
// the full Pi, so a Double read into the field and written again does not keep the same eight
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Texts, DoubleWriteTest,
    ::testing::Values(DoubleWriteCase{"Empty", u"", "00 00 00 00 00 00 00 00"},
                      DoubleWriteCase{"Letters", u"abc", "00 00 00 00 00 00 00 00"},
                      DoubleWriteCase{"One", u"1", "00 00 00 00 00 00 F0 3F"},
                      DoubleWriteCase{"NumberThenUnit", u"12.5 V", "00 00 00 00 00 00 29 40"},
                      DoubleWriteCase{"Negative", u"  -2.5", "00 00 00 00 00 00 04 C0"},
                      DoubleWriteCase{"NearTheTop", u"1e308", "A0 C8 EB 85 F3 CC E1 7F"},
                      DoubleWriteCase{"BeyondTheTop", u"1e309", "00 00 00 00 00 00 F0 7F"},
                      DoubleWriteCase{"BeyondTheBottom", u"-1e309", "00 00 00 00 00 00 F0 FF"},
                      DoubleWriteCase{"Pi", u"3.14159265", "F1 D4 C8 53 FB 21 09 40"},
                      DoubleWriteCase{"PiAsShown", u"3.14159", "6E 86 1B F0 F9 21 09 40"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The field's text to the eight bytes, straight through the row's
// conversion: the longest leading decimal number, nothing else.
TEST(DoubleItemText, BytesOfEachText) {
    // Expected bytes for zero and for positive infinity, shared by the many texts that fall on
    // them.
    const char* const zero = "00 00 00 00 00 00 00 00";
    const char* const infinity = "00 00 00 00 00 00 F0 7F";
    // Four hundred nines overflow a double without any exponent, so they must land on infinity
    // just as "1e309" does.
    const std::u16string digits400(400, u'9');
    const struct {
        std::u16string text;
        const char* bytes;
    } cases[] = {
        {u"", zero},
        {u"abc", zero},
        {u"1", "00 00 00 00 00 00 F0 3F"},
        {u"  -2.5e3 V", "00 00 00 00 00 88 A3 C0"},
        {u".5", "00 00 00 00 00 00 E0 3F"},
        {u"5.", "00 00 00 00 00 00 14 40"},
        {u"1.5e-3x", "FA 7E 6A BC 74 93 58 3F"},
        {u"-0", "00 00 00 00 00 00 00 80"},
        // No digits, or an exponent letter with none after it.
        {u".", zero},
        {u"-", zero},
        {u"1e", "00 00 00 00 00 00 F0 3F"},
        {u"1e+", "00 00 00 00 00 00 F0 3F"},
        // Only a number beyond the range of a double is an infinity.
        {u"1e309", infinity},
        {digits400, infinity},
        {u"-1e309", "00 00 00 00 00 00 F0 FF"},
        {u"inf", zero},
        {u"Infinity", zero},
        {u"-inf", zero},
        {u"nan", zero},
        {u"-nan", zero},
        {u"nan(0x12)", zero},
        // Hex forms: the decimal "0", then it stops at the x.
        {u"0x10", zero},
        {u"0x1p4", zero},
    };
    for (const auto& c : cases) {
        BYTE item[8];
        // Calls the conversion and the byte packing directly, with no dialog or bus, so parsing
        // edge cases can be listed cheaply.
        DoubleItemBytes(DoubleItemFromText(c.text.c_str()), item);
        // The failure message shows at most twenty characters, so the four-hundred-digit case
        // stays readable.
        EXPECT_EQ(Hex({item, item + 8}), c.bytes) << Narrow(c.text).substr(0, 20);
    }
}

struct DoubleReadCase {
    const char* name;
    std::vector<BYTE> device;
    const char16_t* shown;
};

void PrintTo(const DoubleReadCase& c, std::ostream* os) { *os << c.name; }

class DoubleReadTest : public ::testing::TestWithParam<DoubleReadCase> {};

TEST_P(DoubleReadTest, ShowsTheBytesWithSixSignificantDigits) {
    const auto& c = GetParam();
    BusScript script;
    script.readData = c.device;
    // The field starts as "old", so the test proves Read replaces it; Narrow on both sides makes a
    // mismatch print as readable text.
    RowRun run = RunRow(script, IDC_EDIT_DOUBLE, u"old", IDC_READ_DOUBLE);
    EXPECT_EQ(Narrow(run.field), Narrow(c.shown));
}

// Shown texts keep six significant digits and switch to exponent form from a million up, as in
// "1e+06"; the infinity bytes show as "inf".
INSTANTIATE_TEST_SUITE_P(
    Bytes, DoubleReadTest,
    ::testing::Values(DoubleReadCase{"Zero", {0, 0, 0, 0, 0, 0, 0, 0}, u"0"},
                      DoubleReadCase{"NearTheTop", {0xA0, 0xC8, 0xEB, 0x85, 0xF3, 0xCC, 0xE1, 0x7F}, u"1e+308"},
                      DoubleReadCase{"Pi", {0xF1, 0xD4, 0xC8, 0x53, 0xFB, 0x21, 0x09, 0x40}, u"3.14159"},
                      DoubleReadCase{"NumberThenUnit", {0, 0, 0, 0, 0, 0, 0x29, 0x40}, u"12.5"},
                      DoubleReadCase{"Negative", {0, 0, 0, 0, 0, 0, 0x04, 0xC0}, u"-2.5"},
                      DoubleReadCase{"Infinity", {0, 0, 0, 0, 0, 0, 0xF0, 0x7F}, u"inf"},
                      DoubleReadCase{"Million", {0, 0, 0, 0, 0x80, 0x84, 0x2E, 0x41}, u"1e+06"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// attempts is how many writes reach the bus; reported is whether the row ends with a box and a
// TRUE result.
struct AttemptCase {
    const char* name;
    int refusals;  // writes the device refuses before it takes one
    int attempts;
    bool reported;
};

void PrintTo(const AttemptCase& c, std::ostream* os) { *os << c.name; }

class DoubleAttemptTest : public ::testing::TestWithParam<AttemptCase> {};

TEST_P(DoubleAttemptTest, RetriesTheSameBytesAfterOneSeek) {
    const auto& c = GetParam();
    BusScript script;
    // The lambda counts down its own copy of refusals: with 2 it answers false, false, then true,
    // so three writes reach the bus; with 1000 it never says yes within the row's limit.
    script.writeOk = [left = c.refusals](DWORD) mutable { return left-- <= 0; };
    // Set so the closing box can be checked for the text "address 80".
    g_dwAddress = 80;
    RowRun run = RunRow(script, IDC_EDIT_DOUBLE, u"1", IDC_WRITE_DOUBLE);

    const auto writes = Writes(run);
    // Twenty is the cap: RefusesEvery stops there, and TakesTheLast shows that a twentieth attempt
    // that is taken still counts.
    ASSERT_EQ(static_cast<int>(writes.size()), c.attempts);
    for (const auto& bytes : writes) EXPECT_EQ(Hex(bytes), "00 00 00 00 00 00 F0 3F");
    int seeks = 0;
    // Only one seek for the whole run: retries repeat the write at the same position rather than
    // seeking again.
    for (const auto& call : run.calls) seeks += call.kind == BusCall::Seek;
    EXPECT_EQ(seeks, 1);
    EXPECT_EQ(run.trace[2], "seek 1000");
    EXPECT_EQ(run.trace.back(), "close");
    // When a write is taken, the last trace entries are the box and then close; when every write
    // is refused, no box is shown at all.
    if (c.reported) {
        EXPECT_EQ(run.trace[run.trace.size() - 2], "box[open] address 80");
    } else {
        EXPECT_TRUE(run.boxes.empty());
    }
    EXPECT_EQ(g_bResult, c.reported ? TRUE : FALSE);
}

INSTANTIATE_TEST_SUITE_P(Devices, DoubleAttemptTest,
                         ::testing::Values(AttemptCase{"TakesTheFirst", 0, 1, true},
                                           AttemptCase{"RefusesTwo", 2, 3, true},
                                           AttemptCase{"TakesTheLast", 19, 20, true},
                                           AttemptCase{"RefusesEvery", 1000, 20, false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
