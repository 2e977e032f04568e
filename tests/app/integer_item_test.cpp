// The Integer row's conversions: the four bytes a text becomes on the
// device, and the text four bytes from the device become in the field.
#include <gtest/gtest.h>

#include "bus_steps.h"
#include "row_fixture.h"

namespace {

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
    EXPECT_EQ(run.field, c.text);
}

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
                      // Beyond the 32-bit range: the nearest bound.
                      IntegerWriteCase{"OneAboveLargest", u"2147483648", "FF FF FF 7F"},
                      IntegerWriteCase{"OneBelowSmallest", u"-2147483649", "00 00 00 80"},
                      IntegerWriteCase{"ElevenDigits", u"99999999999", "FF FF FF 7F"},
                      IntegerWriteCase{"AllBitsUnsigned", u"4294967295", "FF FF FF 7F"},
                      IntegerWriteCase{"TwentyDigits", u"-99999999999999999999", "00 00 00 80"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct IntegerReadCase {
    const char* name;
    std::vector<BYTE> device;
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
    EXPECT_EQ(run.field, c.shown);
}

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
