// The String row's conversions: the bytes a text becomes on the device (its
// multibyte form, cut to a count taken from its length), and the text that
// the bytes from the device become in the field, one character per byte.
#include <gtest/gtest.h>

#include "bus_steps.h"
#include "row_fixture.h"

namespace {

struct StringWriteCase {
    const char* name;
    const char* locale;
    std::u16string text;
    const char* bytes;
};

void PrintTo(const StringWriteCase& c, std::ostream* os) { *os << c.name; }

class StringWriteTest : public ::testing::TestWithParam<StringWriteCase> {};

TEST_P(StringWriteTest, SendsTheMultibyteFormCutToTheTextsLength) {
    const auto& c = GetParam();
    ScopedLocale locale(c.locale);
    ASSERT_TRUE(locale.ok()) << c.locale;
    RowRun run = RunRow(BusScript{}, IDC_EDIT_STRING, c.text, IDC_WRITE_STRING);
    ASSERT_EQ(Writes(run).size(), 1u);
    EXPECT_EQ(Hex(Writes(run)[0]), c.bytes);
    EXPECT_EQ(run.field, c.text);
    EXPECT_EQ(g_dwBytes, Writes(run)[0].size());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StringWriteTest,
    ::testing::Values(
        StringWriteCase{"Empty", "C.UTF-8", u"", "00"},
        StringWriteCase{"NineCharacters", "C.UTF-8", u"abcdefghi", "61 62 63 64 65 66 67 68 69 00"},
        StringWriteCase{"TenCharacters", "C.UTF-8", u"abcdefghij", "61 62 63 64 65 66 67 68 69 6A"},
        StringWriteCase{"FifteenCharacters", "C.UTF-8", u"abcdefghijklmno", "61 62 63 64 65 66 67 68 69 6A"},
        // Three characters of two bytes: the count of four cuts the third.
        StringWriteCase{"ThreeTwoByteCharacters", "C.UTF-8", u"\u00E9\u00E9\u00E9", "C3 A9 C3 A9"},
        StringWriteCase{"FiveTwoByteCharacters", "C.UTF-8", u"\u00E9\u00E9\u00E9\u00E9\u00E9",
                        "C3 A9 C3 A9 C3 A9"},
        // A character of four bytes counts two 16-bit characters.
        StringWriteCase{"FourByteCharacter", "C.UTF-8", u"\U0001F600", "F0 9F 98"},
        StringWriteCase{"TwoByteCharacterFillsTheLastTwo", "C.UTF-8", u"abcdefgh\u00E9",
                        "61 62 63 64 65 66 67 68 C3 A9"},
        // A character that no longer fits is not stored: its place goes out as zero.
        StringWriteCase{"TwoByteCharacterOverTheEnd", "C.UTF-8", u"abcdefghi\u00E9", "61 62 63 64 65 66 67 68 69 00"},
        // No multibyte form: the conversion stops, what follows goes out as zero.
        StringWriteCase{"LoneSurrogate", "C.UTF-8", u"a\xD800" u"b", "61 00 00 00"},
        StringWriteCase{"NotInTheCLocale", "C", u"x\u00E9yz", "78 00 00 00 00"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct StringReadCase {
    const char* name;
    std::vector<BYTE> device;
    DWORD moved;
    bool readOk;
    std::u16string shown;
};

void PrintTo(const StringReadCase& c, std::ostream* os) { *os << c.name; }

class StringReadTest : public ::testing::TestWithParam<StringReadCase> {};

TEST_P(StringReadTest, ShowsOneCharacterPerByteUpToTheFirstZero) {
    const auto& c = GetParam();
    BusScript script;
    script.readData = c.device;
    script.readReports = c.moved;
    script.readOk = [ok = c.readOk](DWORD) { return ok; };
    RowRun run = RunRow(script, IDC_EDIT_STRING, u"old", IDC_READ_STRING);
    EXPECT_EQ(run.field, c.shown);
}

const std::vector<BYTE> kTenLetters = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'};

INSTANTIATE_TEST_SUITE_P(
    Bytes, StringReadTest,
    ::testing::Values(StringReadCase{"TenBytesNoZero", kTenLetters, 10, true, u"ABCDEFGHIJ"},
                      StringReadCase{"ZeroAsThirdByte", {'A', 'B', 0, 'D', 'E', 'F', 'G', 'H', 'I', 'J'}, 10, true,
                                     u"AB"},
                      StringReadCase{"CountOfFour", kTenLetters, 4, true, u"ABCD"},
                      StringReadCase{"CountOfNone", kTenLetters, 0, true, u""},
                      StringReadCase{"FailedRead", kTenLetters, 10, false, u""},
                      StringReadCase{"HighByteIsItsOwnCharacter", {0xE9, 0}, 10, true, u"\u00E9"},
                      // Two bytes of one UTF-8 character stay two characters.
                      StringReadCase{"MultibyteFormNotCombined", {0xC3, 0xA9, 0xFF, 0x80, 0}, 10, true,
                                     u"\u00C3\u00A9\u00FF\u0080"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
