// The three rows against the simulated bus: what a row writes its Read shows
// again, the chip's image file holds it at 0, 1000 and 2000, and a fresh
// start on the same image reads it back. After a scan the rows address
// slave 128, where the simulated bus has no chip.
#include <gtest/gtest.h>

#include <fstream>

#include "bus_steps.h"
#include "child_process.h"
#include "core/stream_driver.h"
#include "i2c_driver/bus_select.h"
#include "row_fixture.h"

namespace {

// The simulated bus behind "I2C2:" with its image in a fresh folder.
class SimBus {
public:
    // m_folder is declared before m_image, so it is constructed first and its Path() is ready for
    // this initializer.
    SimBus() : m_image(m_folder.Path() + "/eeprom.bin") { Install(); }
    // Unregistering frees the device name, so a later test does not find this simulated bus.
    ~SimBus() { UnregisterStreamDriver(I2C_BUS_DEVICE_NAME); }
    // As a restarted tool finds it: the driver anew on the same image, and
    // the bus state as the program is loaded.
    void Restart() {
        // The name must be free before Install registers it again.
        UnregisterStreamDriver(I2C_BUS_DEVICE_NAME);
        Install();
        g_dwAddress = 80;
    }
    // Reads straight from the image file, not through the driver. It returns "unreadable" when the
    // file cannot be opened or holds fewer than position plus count bytes.
    std::string Bytes(std::streamoff position, std::size_t count) const {
        std::ifstream file(m_image, std::ios::binary);
        std::vector<char> bytes(count);
        file.seekg(position);
        file.read(bytes.data(), static_cast<std::streamsize>(count));
        if (!file) return "unreadable";
        return Hex(std::vector<BYTE>(bytes.begin(), bytes.end()));
    }

private:
    void Install() {
        std::string error;
        // The spec passed is "sim:" followed by the image path. EXPECT rather than ASSERT lets the
        // constructor finish, and callers check installed themselves.
        installed = InstallI2cBusDriverFor(("sim:" + m_image).c_str(), &error);
        EXPECT_TRUE(installed) << error;
    }
    TempFolder m_folder;
    std::string m_image;

public:
    bool installed = false;
};

// The edit box and the two buttons of one row.
struct RowIds {
    int edit, write, read;
};
const RowIds kInteger{IDC_EDIT_INTEGER, IDC_WRITE_INTEGER, IDC_READ_INTEGER};
const RowIds kDouble{IDC_EDIT_DOUBLE, IDC_WRITE_DOUBLE, IDC_READ_DOUBLE};
const RowIds kString{IDC_EDIT_STRING, IDC_WRITE_STRING, IDC_READ_STRING};

struct RoundTripCase {
    const char* name;
    RowIds row;
    const char16_t* text;
    const char16_t* shown;
    std::streamoff position;
    const char* image;  // the bytes the chip holds there afterwards
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

// The field is cleared before Read, so the text checked afterwards can only come from the read.
TEST_P(RoundTripTest, ReadShowsWhatWriteSentAndTheImageHoldsIt) {
    const auto& c = GetParam();
    SimBus sim;
    ASSERT_TRUE(sim.installed);
    g_dwAddress = 80;
    BoxRecorder recorder;
    std::u16string shown;
    RunDialog([&](CDialog& dlg) {
        AfxTypeText(dlg, c.row.edit, c.text);
        AfxClickButton(dlg, c.row.write);
        AfxTypeText(dlg, c.row.edit, u"");
        AfxClickButton(dlg, c.row.read);
        shown = AfxControlText(dlg, c.row.edit);
    });
    // The write's report and then the read's report, one box each.
    EXPECT_EQ(recorder.Texts(), (std::vector<std::u16string>{u"address 80", u"Read Success"}));
    EXPECT_EQ(shown, c.shown);
    // Each byte in image takes three characters except the last, so "02 01 00 00" has 11
    // characters, giving 11 / 3 + 1 = 4 bytes. "00" gives 0 + 1 = 1 byte.
    EXPECT_EQ(sim.Bytes(c.position, std::string(c.image).size() / 3 + 1), c.image);
}

// Integers sit at 0, doubles at 1000 and strings at 2000. A long string stores only ten bytes with
// no terminator. An empty double field stores eight zero bytes, and -1 reads back as 4294967295.
INSTANTIATE_TEST_SUITE_P(
    Rows, RoundTripTest,
    ::testing::Values(
        RoundTripCase{"IntegerTwoBytes", kInteger, u"258", u"258", 0, "02 01 00 00"},
        RoundTripCase{"IntegerMinusOne", kInteger, u"-1", u"4294967295", 0, "FF FF FF FF"},
        RoundTripCase{"DoubleNearTheTop", kDouble, u"1e308", u"1e+308", 1000, "A0 C8 EB 85 F3 CC E1 7F"},
        // The chip keeps every digit; the field shows six.
        RoundTripCase{"DoublePi", kDouble, u"3.14159265", u"3.14159", 1000, "F1 D4 C8 53 FB 21 09 40"},
        RoundTripCase{"DoubleEmpty", kDouble, u"", u"0", 1000, "00 00 00 00 00 00 00 00"},
        RoundTripCase{"StringShort", kString, u"hello", u"hello", 2000, "68 65 6C 6C 6F 00"},
        RoundTripCase{"StringLong", kString, u"abcdefghijklmno", u"abcdefghij", 2000, "61 62 63 64 65 66 67 68 69 6A"},
        RoundTripCase{"StringEmpty", kString, u"", u"", 2000, "00"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// All three rows are written in one dialog, each giving its own "address 80" box.
TEST(RowsOnSimulatedBus, TheThreeItemsSurviveARestart) {
    SimBus sim;
    ASSERT_TRUE(sim.installed);
    g_dwAddress = 80;
    {
        BoxRecorder recorder;
        RunDialog([](CDialog& dlg) {
            AfxTypeText(dlg, IDC_EDIT_INTEGER, u"258");
            AfxClickButton(dlg, IDC_WRITE_INTEGER);
            AfxTypeText(dlg, IDC_EDIT_DOUBLE, u"12.5");
            AfxClickButton(dlg, IDC_WRITE_DOUBLE);
            AfxTypeText(dlg, IDC_EDIT_STRING, u"bench");
            AfxClickButton(dlg, IDC_WRITE_STRING);
        });
        EXPECT_EQ(recorder.Texts(), std::vector<std::u16string>(3, u"address 80"));
    }
    // Checking the file before the restart shows the bytes were stored, not just kept in the
    // driver.
    EXPECT_EQ(sim.Bytes(0, 4), "02 01 00 00");
    EXPECT_EQ(sim.Bytes(1000, 8), "00 00 00 00 00 00 29 40");
    EXPECT_EQ(sim.Bytes(2000, 6), "62 65 6E 63 68 00");

    // The driver is rebuilt on the same image, so the reads below can only find values that the
    // file kept.
    sim.Restart();
    ASSERT_TRUE(sim.installed);
    BoxRecorder recorder;
    std::u16string integer, dbl, str;
    RunDialog([&](CDialog& dlg) {
        AfxClickButton(dlg, IDC_READ_INTEGER);
        AfxClickButton(dlg, IDC_READ_DOUBLE);
        AfxClickButton(dlg, IDC_READ_STRING);
        integer = AfxControlText(dlg, IDC_EDIT_INTEGER);
        dbl = AfxControlText(dlg, IDC_EDIT_DOUBLE);
        str = AfxControlText(dlg, IDC_EDIT_STRING);
    });
    EXPECT_EQ(recorder.Texts(), std::vector<std::u16string>(3, u"Read Success"));
    EXPECT_EQ(integer, u"258");
    EXPECT_EQ(dbl, u"12.5");
    EXPECT_EQ(str, u"bench");
}

// The first Read shows the value cut to six digits. The second Write sends that shorter text, so
// the image differs from the one the typed text gave.
TEST(RowsOnSimulatedBus, WritingTheShownDoubleBackStoresTheShorterValue) {
    SimBus sim;
    ASSERT_TRUE(sim.installed);
    g_dwAddress = 80;
    BoxRecorder recorder;
    RunDialog([](CDialog& dlg) {
        AfxTypeText(dlg, IDC_EDIT_DOUBLE, u"3.14159265");
        AfxClickButton(dlg, IDC_WRITE_DOUBLE);
        AfxClickButton(dlg, IDC_READ_DOUBLE);
        AfxClickButton(dlg, IDC_WRITE_DOUBLE);
    });
    EXPECT_EQ(sim.Bytes(1000, 8), "6E 86 1B F0 F9 21 09 40");
}

// The scan runs first and leaves the address at 128. Every row after it is refused at the address
// step, before any transfer.
TEST(RowsOnSimulatedBus, AfterAScanEveryRowAddresses128AndIsRefused) {
    SimBus sim;
    ASSERT_TRUE(sim.installed);
    g_dwAddress = 80;
    BoxRecorder recorder;
    std::vector<std::u16string> fields;
    RunDialog([&](CDialog& dlg) {
        AfxTypeText(dlg, IDC_EDIT_INTEGER, u"7");
        AfxTypeText(dlg, IDC_EDIT_DOUBLE, u"2.5");
        AfxTypeText(dlg, IDC_EDIT_STRING, u"kept");
        AfxClickButton(dlg, IDC_TEST);
        for (int id : {IDC_WRITE_INTEGER, IDC_READ_INTEGER, IDC_WRITE_DOUBLE, IDC_READ_DOUBLE, IDC_WRITE_STRING,
                       IDC_READ_STRING})
            AfxClickButton(dlg, id);
        for (int id : {IDC_EDIT_INTEGER, IDC_EDIT_DOUBLE, IDC_EDIT_STRING}) fields.push_back(AfxControlText(dlg, id));
    });
    // The scan finds only the chip at 80: one address box and one success box. After those come
    // six refusals, one per row.
    std::vector<std::u16string> expected = {u"address 80", u"Test Success"};
    expected.insert(expected.end(), 6, u"DeviceIoControl failed");
    EXPECT_EQ(recorder.Texts(), expected);
    // Indexes 0 and 1 belong to the scan. Each refusal from index 2 on reports 128.
    for (std::size_t i = 2; i < recorder.boxes.size(); ++i) EXPECT_EQ(recorder.boxes[i].address, 128u);
    EXPECT_EQ(fields, (std::vector<std::u16string>{u"7", u"2.5", u"kept"}));
    // Only the scan's bytes reached the chip.
    EXPECT_EQ(sim.Bytes(0, 2), "36 0B");
    EXPECT_EQ(sim.Bytes(1000, 8), "FF FF FF FF FF FF FF FF");
    EXPECT_EQ(sim.Bytes(2000, 5), "FF FF FF FF FF");
    // g_dwAddress is shared by the whole process, so it is put back for later tests.
    g_dwAddress = 80;
}

}  // namespace
