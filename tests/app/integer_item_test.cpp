// The Integer row's conversions: the four bytes a text becomes on the
// device, and the text four bytes from the device become in the field.
#include <gtest/gtest.h>

#include <algorithm>

#include "bus_steps.h"
#include "item_codec.h"
#include "row_fixture.h"

namespace {

// One write case: the text in the Integer field and the four bytes expected on the bus, lowest
// byte first, as in "258" giving "02 01 00 00" since 258 is 0x0102.
struct IntegerWriteCase {
    const char* name;
    const char16_t* text;
    const char* bytes;
};

void PrintTo(const IntegerWriteCase& c, std::ostream* os) { *os << c.name; }

class IntegerWriteTest : public ::testing::TestWithParam<IntegerWriteCase> {};

TEST_P(IntegerWriteTest, SendsTheTextsNumberLittleEndianAndLeavesTheField) {
    const auto& c = GetParam();
    RowRun run = RunRow(BusScript{}, IDC_EDIT_INTEGER, c.text, IDC_WRITE_INTEGER);
    ASSERT_EQ(Writes(run).size(), 1u);
    EXPECT_EQ(Hex(Writes(run)[0]), c.bytes);
    // The field keeps the typed text, even for out-of-range texts whose value was clamped.
    EXPECT_EQ(run.field, c.text);
}

// Parsing takes a leading decimal number after spaces and an optional sign, so "  42abc" gives 42,
// "0x10" stops at the x and gives 0, and texts with no digits give 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntegerWriteTest,
    ::testing::Values(IntegerWriteCase{"Empty", u"", "00 00 00 00"}, IntegerWriteCase{"Zero", u"0", "00 00 00 00"},
                      IntegerWriteCase{"TwoBytes", u"258", "02 01 00 00"},
                      IntegerWriteCase{"Largest", u"2147483647", "FF FF FF 7F"},
                      IntegerWriteCase{"MinusOne", u"-1", "FF FF FF FF"},
                      IntegerWriteCase{"Smallest", u"-2147483648", "00 00 00 80"},
                      IntegerWriteCase{"SpacesThenLetters", u"  42abc", "2A 00 00 00"},
                      IntegerWriteCase{"LettersOnly", u"abc", "00 00 00 00"},
                      IntegerWriteCase{"HexForm", u"0x10", "00 00 00 00"},
                      IntegerWriteCase{"PlusSign", u"+7", "07 00 00 00"},
                      IntegerWriteCase{"OnlySpace", u" \t ", "00 00 00 00"},
                      // Up to 4294967295 the unsigned bits, as Read shows them;
                      // beyond -2147483648 to 4294967295 the nearest of the two.
                      IntegerWriteCase{"OneAboveLargest", u"2147483648", "00 00 00 80"},
                      IntegerWriteCase{"OneBelowSmallest", u"-2147483649", "00 00 00 80"},
                      IntegerWriteCase{"ElevenDigits", u"99999999999", "FF FF FF FF"},
                      IntegerWriteCase{"AllBitsUnsigned", u"4294967295", "FF FF FF FF"},
                      IntegerWriteCase{"TwentyDigits", u"-99999999999999999999", "00 00 00 80"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The field's text to the four bytes, straight through the row's conversion.
TEST(IntegerItemText, BytesOfEachText) {
    // For example, 3000000000 is 0xB2D05E00, so its bytes go out as 00 5E D0 B2, while 4294967296,
    // one past all ones, clamps to FF FF FF FF.
    const struct {
        const char16_t* text;
        const char* bytes;
    } cases[] = {
        {u"", "00 00 00 00"},
        {u"0", "00 00 00 00"},
        {u"258", "02 01 00 00"},
        {u"2147483647", "FF FF FF 7F"},
        {u"-1", "FF FF FF FF"},
        {u"-2147483648", "00 00 00 80"},
        {u"  42abc", "2A 00 00 00"},
        {u"abc", "00 00 00 00"},
        {u"0x10", "00 00 00 00"},
        {u"+7", "07 00 00 00"},
        // What Read shows above 2147483647 goes back as the same unsigned bits.
        {u"2147483648", "00 00 00 80"},
        {u"3000000000", "00 5E D0 B2"},
        {u"4294967295", "FF FF FF FF"},
        // Beyond -2147483648 to 4294967295: the nearest of the two.
        {u"4294967296", "FF FF FF FF"},
        {u"99999999999", "FF FF FF FF"},
        {u"99999999999999999999999", "FF FF FF FF"},
        {u"-2147483649", "00 00 00 80"},
        {u"-99999999999999999999999", "00 00 00 80"},
    };
    for (const auto& c : cases) {
        BYTE item[4];
        IntegerItemBytes(IntegerItemFromText(c.text), item);
        EXPECT_EQ(Hex({item, item + 4}), c.bytes) << Narrow(c.text);
    }
}

// Read shows the four bytes with "%u"; a Write of that text stores them again.
TEST(IntegerItemText, WhatReadShowsWritesTheSameBytes) {
    // Fixed patterns cover the extremes of both the signed and the unsigned reading, such as all
    // ones and the top bit alone.
    std::vector<std::vector<BYTE>> patterns = {
        {0x00, 0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00, 0x80}, {0xFF, 0xFF, 0xFF, 0x7F},
        {0x01, 0x00, 0x00, 0x80}, {0xFE, 0xFF, 0xFF, 0xFF}, {0x02, 0x01, 0x00, 0x00}, {0x78, 0x56, 0x34, 0x12},
        {0x00, 0x5E, 0xD0, 0xB2},
    };
    // Adds each of the 32 single-bit values, so every bit position is checked to survive the trip.
    for (int bit = 0; bit < 32; ++bit) {
        std::vector<BYTE> one(4, 0);
        // bit / 8 picks the byte and bit % 8 the bit inside it, so bit 9 sets byte 1 to 0x02.
        one[bit / 8] = static_cast<BYTE>(1u << (bit % 8));
        patterns.push_back(one);
    }
    for (const auto& pattern : patterns) {
        BYTE device[4];
        std::copy(pattern.begin(), pattern.end(), device);
        CString shown;
        // "%u" shows all ones as 4294967295, not -1, so the write side must take numbers above
        // 2147483647 back as the same bits rather than clamping them.
        shown.Format(_T("%u"), IntegerItemValue(device));
        BYTE written[4];
        IntegerItemBytes(IntegerItemFromText(shown.GetString()), written);
        EXPECT_EQ(Hex({written, written + 4}), Hex(pattern)) << Narrow(shown.GetString());
    }
}

// The same through the dialog: Read into the field, then Write the field.
TEST(IntegerItemText, ReadThenWriteThroughTheFieldKeepsTheBytes) {
    // Three patterns whose unsigned text lies above 2147483647, the range where clamping to the
    // signed maximum would lose bytes.
    for (const std::vector<BYTE>& pattern : {std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0xFF},
                                             std::vector<BYTE>{0x00, 0x00, 0x00, 0x80},
                                             std::vector<BYTE>{0x00, 0x5E, 0xD0, 0xB2}}) {
        BusScript device;
        device.readData = pattern;
        // The read starts from an empty field and the write gets a fresh script, so the only link
        // between the two runs is the field's text.
        const RowRun read = RunRow(device, IDC_EDIT_INTEGER, u"", IDC_READ_INTEGER);
        const RowRun write = RunRow(BusScript{}, IDC_EDIT_INTEGER, read.field, IDC_WRITE_INTEGER);
        ASSERT_EQ(Writes(write).size(), 1u);
        EXPECT_EQ(Hex(Writes(write)[0]), Hex(pattern)) << Narrow(read.field);
    }
}

struct IntegerReadCase {
    const char* name;
    std::vector<BYTE> device;
    // Can be fewer than the bytes in device, which tests how the row treats a short read.
    DWORD moved;  // what a successful read counts
    const char16_t* shown;
};

void PrintTo(const IntegerReadCase& c, std::ostream* os) { *os << c.name; }

class IntegerReadTest : public ::testing::TestWithParam<IntegerReadCase> {};

TEST_P(IntegerReadTest, ShowsTheBytesAsOneUnsignedNumber) {
    const auto& c = GetParam();
    BusScript script;
    script.readData = c.device;
    script.readReports = c.moved;
    RowRun run = RunRow(script, IDC_EDIT_INTEGER, u"old", IDC_READ_INTEGER);
    // Read replaces "old" with the bytes' unsigned decimal text.
    EXPECT_EQ(run.field, c.shown);
}

// With two of four moved, the two FF bytes left over are ignored and the value is 0x0102, shown as
// 258; with none moved the field shows 0 though the device holds all ones.
INSTANTIATE_TEST_SUITE_P(
    Bytes, IntegerReadTest,
    ::testing::Values(IntegerReadCase{"TwoBytes", {0x02, 0x01, 0x00, 0x00}, 4, u"258"},
                      IntegerReadCase{"AllOnesHasNoSign", {0xFF, 0xFF, 0xFF, 0xFF}, 4, u"4294967295"},
                      IntegerReadCase{"TopBitOnly", {0x00, 0x00, 0x00, 0x80}, 4, u"2147483648"},
                      IntegerReadCase{"Zero", {0, 0, 0, 0}, 4, u"0"},
                      // Bytes the device did not deliver count as zero.
                      IntegerReadCase{"TwoOfFourMoved", {0x02, 0x01, 0xFF, 0xFF}, 2, u"258"},
                      IntegerReadCase{"NoneMoved", {0xFF, 0xFF, 0xFF, 0xFF}, 0, u"0"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
