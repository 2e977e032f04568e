// The six row commands step by step against a scripted driver: what reaches
// the device, which boxes come and where they fall against the Open and
// Close steps, and what the field holds afterwards, for a device that takes
// everything, one that cannot be opened, one that refuses the address and
// one that refuses the transfer. The rows differ in where their boxes fall.
#include <gtest/gtest.h>

#include "bus_steps.h"
#include "row_fixture.h"

namespace {

enum class Device { Answers, Absent, RefusesAddress, RefusesTransfer };

struct PathCase {
    const char* name;
    int button;
    int edit;
    std::u16string textBefore;
    Device device;
    std::vector<std::string> trace;
    std::u16string fieldAfter;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

BusScript ScriptFor(const PathCase& c) {
    BusScript script;
    script.openFails = c.device == Device::Absent;
    if (c.device == Device::RefusesAddress) script.refuseAddressFrom = 0;
    if (c.device == Device::RefusesTransfer) {
        script.writeOk = [](DWORD) { return false; };
        script.readOk = [](DWORD) { return false; };
    }
    // What each row's read finds: 258, 12.5 and "hi".
    if (c.button == IDC_READ_INTEGER) script.readData = {0x02, 0x01, 0x00, 0x00};
    if (c.button == IDC_READ_DOUBLE) script.readData = {0, 0, 0, 0, 0, 0, 0x29, 0x40};
    if (c.button == IDC_READ_STRING) script.readData = {'h', 'i', 0, 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    return script;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<std::string> Repeat(const std::string& entry, int times) { return std::vector<std::string>(times, entry); }

const std::vector<std::string> kAbsent = {"open", "box[closed] unable open i2c2 port"};
const std::vector<std::string> kRefused = {"open", "address 80", "box[open] DeviceIoControl failed", "close"};
const std::string kWriteOne = "write 00 00 00 00 00 00 F0 3F";

class RowPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(RowPathTest, StepsBoxesAndField) {
    const PathCase& c = GetParam();
    g_dwAddress = 80;  // as before any scan
    RowRun run = RunRow(ScriptFor(c), c.edit, c.textBefore, c.button);

    EXPECT_EQ(run.trace, c.trace);
    // Each open asks for the device as the contract says; each seek counts
    // from the beginning.
    for (const BusCall& call : run.calls) {
        if (call.kind == BusCall::Open) {
            EXPECT_EQ(call.access, kBusAccess);
            EXPECT_EQ(call.share, kBusShare);
            EXPECT_EQ(call.disposition, kBusDisposition);
        }
        if (call.kind == BusCall::Seek) {
            EXPECT_EQ(call.moveMethod, kBusMoveMethod);
        }
    }
    EXPECT_EQ(Narrow(run.field), Narrow(c.fieldAfter));
    EXPECT_EQ(run.openDevices, 0);
    // The field changes only after the last box and the Close step.
    for (const auto& box : run.boxes) {
        EXPECT_EQ(Narrow(box.fieldText), Narrow(c.textBefore)) << Narrow(box.text);
        EXPECT_EQ(box.address, 80u);
        EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowPathTest,
    ::testing::Values(
        // Integer: the write's report comes after the Close step.
        PathCase{"WriteIntegerAnswers", IDC_WRITE_INTEGER, IDC_EDIT_INTEGER, u"258", Device::Answers,
                 {"open", "address 80", "seek 0", "write 02 01 00 00", "close", "box[closed] address 80"}, u"258"},
        PathCase{"WriteIntegerAbsent", IDC_WRITE_INTEGER, IDC_EDIT_INTEGER, u"258", Device::Absent, kAbsent, u"258"},
        PathCase{"WriteIntegerAddressRefused", IDC_WRITE_INTEGER, IDC_EDIT_INTEGER, u"258", Device::RefusesAddress,
                 kRefused, u"258"},
        PathCase{"WriteIntegerRefused", IDC_WRITE_INTEGER, IDC_EDIT_INTEGER, u"258", Device::RefusesTransfer,
                 {"open", "address 80", "seek 0", "write 02 01 00 00", "close"}, u"258"},
        PathCase{"ReadIntegerAnswers", IDC_READ_INTEGER, IDC_EDIT_INTEGER, u"old", Device::Answers,
                 {"open", "address 80", "seek 0", "read 4", "box[open] Read Success", "close"}, u"258"},
        PathCase{"ReadIntegerAbsent", IDC_READ_INTEGER, IDC_EDIT_INTEGER, u"old", Device::Absent, kAbsent, u"old"},
        PathCase{"ReadIntegerAddressRefused", IDC_READ_INTEGER, IDC_EDIT_INTEGER, u"old", Device::RefusesAddress,
                 kRefused, u"old"},
        // A failed read still sets the field, from a buffer that started at zero.
        PathCase{"ReadIntegerRefused", IDC_READ_INTEGER, IDC_EDIT_INTEGER, u"old", Device::RefusesTransfer,
                 {"open", "address 80", "seek 0", "read 4", "close"}, u"0"},

        // Double: the write's report comes before the Close step; up to 20 attempts.
        PathCase{"WriteDoubleAnswers", IDC_WRITE_DOUBLE, IDC_EDIT_DOUBLE, u"1", Device::Answers,
                 {"open", "address 80", "seek 1000", kWriteOne, "box[open] address 80", "close"}, u"1"},
        PathCase{"WriteDoubleAbsent", IDC_WRITE_DOUBLE, IDC_EDIT_DOUBLE, u"1", Device::Absent, kAbsent, u"1"},
        PathCase{"WriteDoubleAddressRefused", IDC_WRITE_DOUBLE, IDC_EDIT_DOUBLE, u"1", Device::RefusesAddress,
                 kRefused, u"1"},
        PathCase{"WriteDoubleRefused", IDC_WRITE_DOUBLE, IDC_EDIT_DOUBLE, u"1", Device::RefusesTransfer,
                 Concat(Concat({"open", "address 80", "seek 1000"}, Repeat(kWriteOne, 20)), {"close"}), u"1"},
        PathCase{"ReadDoubleAnswers", IDC_READ_DOUBLE, IDC_EDIT_DOUBLE, u"old", Device::Answers,
                 {"open", "address 80", "seek 1000", "read 8", "box[open] Read Success", "close"}, u"12.5"},
        PathCase{"ReadDoubleAbsent", IDC_READ_DOUBLE, IDC_EDIT_DOUBLE, u"old", Device::Absent, kAbsent, u"old"},
        PathCase{"ReadDoubleAddressRefused", IDC_READ_DOUBLE, IDC_EDIT_DOUBLE, u"old", Device::RefusesAddress,
                 kRefused, u"old"},
        PathCase{"ReadDoubleRefused", IDC_READ_DOUBLE, IDC_EDIT_DOUBLE, u"old", Device::RefusesTransfer,
                 {"open", "address 80", "seek 1000", "read 8", "close"}, u"0"},

        // String: the write's report comes before the Close step.
        PathCase{"WriteStringAnswers", IDC_WRITE_STRING, IDC_EDIT_STRING, u"ab", Device::Answers,
                 {"open", "address 80", "seek 2000", "write 61 62 00", "box[open] address 80", "close"}, u"ab"},
        PathCase{"WriteStringAbsent", IDC_WRITE_STRING, IDC_EDIT_STRING, u"ab", Device::Absent, kAbsent, u"ab"},
        PathCase{"WriteStringAddressRefused", IDC_WRITE_STRING, IDC_EDIT_STRING, u"ab", Device::RefusesAddress,
                 kRefused, u"ab"},
        PathCase{"WriteStringRefused", IDC_WRITE_STRING, IDC_EDIT_STRING, u"ab", Device::RefusesTransfer,
                 {"open", "address 80", "seek 2000", "write 61 62 00", "close"}, u"ab"},
        PathCase{"ReadStringAnswers", IDC_READ_STRING, IDC_EDIT_STRING, u"old", Device::Answers,
                 {"open", "address 80", "seek 2000", "read 10", "box[open] Read Success", "close"}, u"hi"},
        PathCase{"ReadStringAbsent", IDC_READ_STRING, IDC_EDIT_STRING, u"old", Device::Absent, kAbsent, u"old"},
        PathCase{"ReadStringAddressRefused", IDC_READ_STRING, IDC_EDIT_STRING, u"old", Device::RefusesAddress,
                 kRefused, u"old"},
        // The failed read counts no bytes: the field is emptied.
        PathCase{"ReadStringRefused", IDC_READ_STRING, IDC_EDIT_STRING, u"old", Device::RefusesTransfer,
                 {"open", "address 80", "seek 2000", "read 10", "close"}, u""}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Every row sends the address the last scan left, and its report names it.
TEST(RowPathTest, RowsAddressWhatTheScanLeft) {
    struct Button {
        int id, edit;
        const char16_t* text;
    };
    for (Button b : {Button{IDC_WRITE_INTEGER, IDC_EDIT_INTEGER, u"1"}, Button{IDC_READ_INTEGER, IDC_EDIT_INTEGER, u""},
                     Button{IDC_WRITE_DOUBLE, IDC_EDIT_DOUBLE, u"1"}, Button{IDC_READ_DOUBLE, IDC_EDIT_DOUBLE, u""},
                     Button{IDC_WRITE_STRING, IDC_EDIT_STRING, u"a"}, Button{IDC_READ_STRING, IDC_EDIT_STRING, u""}}) {
        g_dwAddress = 128;
        RowRun run = RunRow(BusScript{}, b.edit, b.text, b.id);
        ASSERT_GE(run.trace.size(), 2u);
        EXPECT_EQ(run.trace[1], "address 128") << b.id;
        for (const auto& box : run.boxes) EXPECT_EQ(box.address, 128u) << b.id;
        if (b.id == IDC_WRITE_INTEGER || b.id == IDC_WRITE_DOUBLE || b.id == IDC_WRITE_STRING) {
            EXPECT_EQ(std::u16string(g_szMessage), u"address 128") << b.id;
        }
    }
    g_dwAddress = 80;
}

}  // namespace
