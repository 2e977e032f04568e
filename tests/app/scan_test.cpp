// The "Test" scan against a scripted driver: which boxes the user sees, in
// which order, what reaches the device, and where the address is left.
#include <gtest/gtest.h>

#include <optional>

#include "app_fixture.h"
#include "bus_steps.h"
#include "scripted_bus.h"

namespace {

// Taken while the program is loaded, before any test has run a command.
const DWORD kAddressAtLoad = g_dwAddress;
// Captured during static initialisation, like kAddressAtLoad, and checked in
// StartValuesOfTheBusState.
const DWORD kBytesAtLoad = g_dwBytes;

// The text holds only ASCII digits and letters, so widening each char one by one is enough.
std::u16string AddressText(DWORD address) {
    std::string s = "address " + std::to_string(address);
    return std::u16string(s.begin(), s.end());
}

void ClickTest(CDialog& dialog) { AfxClickButton(dialog, IDC_TEST); }

struct ScanCase {
    const char* name;
    BusScript script;
    std::optional<DWORD> refusedAt;  // the address control that fails, if any
    DWORD readReports = 6;           // the count a successful read leaves in g_dwBytes
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

// What the scan must do, told straight from the script: the calls that
// reach the device and the boxes, in order.
void Expect(const ScanCase& c, std::vector<BusCall>* calls, std::vector<std::u16string>* boxes) {
    // The Open carries kAddressAtLoad because the test sets g_dwAddress to that value before the
    // click.
    calls->push_back({.kind = BusCall::Open,
                      .stateAddress = kAddressAtLoad,
                      .access = kBusAccess,
                      .share = kBusShare,
                      .disposition = kBusDisposition});
    const BusCall seek{.kind = BusCall::Seek, .value = 0, .moveMethod = kBusMoveMethod};
    // With no refusal, stop is TEST_ADDRESS_LIMIT and the loop ends at 127. With refusedAt 5,
    // addresses 0 to 4 get the full sequence, and 5 gets only its address control and then the
    // refusal.
    const DWORD stop = c.refusedAt.value_or(TEST_ADDRESS_LIMIT);
    for (DWORD a = 0; a <= stop && a < TEST_ADDRESS_LIMIT; ++a) {
        // stateAddress equals a: the scan has already stored the address in g_dwAddress when it
        // sends the control.
        calls->push_back({BusCall::AddressControl, a, {}, a});
        if (a == stop) break;
        calls->push_back(seek);
        calls->back().stateAddress = a;
        calls->push_back({BusCall::Write, 2, {0x36, 0x0B}, a});
        // The same predicates the device consults decide which boxes are expected, so each case is
        // described only by its script.
        if (c.script.writeOk(a)) boxes->push_back(AddressText(a));
        calls->push_back(seek);
        calls->back().stateAddress = a;
        calls->push_back({BusCall::Read, 6, {}, a});
        if (c.script.readOk(a)) boxes->push_back(u"Test Success");
    }
    // The refusal box comes before the Close call, so it is shown while the device is still open.
    if (c.refusedAt) boxes->push_back(u"DeviceIoControl failed");
    // Close carries stop: 128 after a full scan, or the refused address.
    calls->push_back({BusCall::Close, 0, {}, stop});
}

// The defaults leave reads at full length, since min(count, readReports) is count. No scanned
// address reaches refuseFrom.
BusScript Script(std::function<bool(DWORD)> writeOk, std::function<bool(DWORD)> readOk, DWORD readReports = 0xFFFFFFFF,
                 DWORD refuseFrom = 0xFFFFFFFF) {
    BusScript s;
    s.writeOk = std::move(writeOk);
    s.readOk = std::move(readOk);
    s.readReports = readReports;
    s.refuseAddressFrom = refuseFrom;
    return s;
}
auto always = [](DWORD) { return true; };
auto never = [](DWORD) { return false; };

class ScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, BoxesCallsAndAddressFollowTheDriver) {
    const ScanCase& c = GetParam();
    // Another test in this process may have moved g_dwAddress.
    g_dwAddress = kAddressAtLoad;  // as the first command after start
    ScriptedBusInstall install(c.script);
    BoxRecorder recorder([&] { return install.bus->openDevices > 0; });

    RunDialog(ClickTest);

    std::vector<BusCall> calls;
    std::vector<std::u16string> boxes;
    Expect(c, &calls, &boxes);
    ASSERT_EQ(recorder.Texts(), boxes);
    // Sizes are compared first so the index loop below stays in range.
    ASSERT_EQ(install.bus->calls.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i)
        ASSERT_EQ(install.bus->calls[i], calls[i]) << "call " << i << ": " << ToString(install.bus->calls[i]);

    EXPECT_EQ(g_dwAddress, c.refusedAt.value_or(TEST_ADDRESS_LIMIT));
    EXPECT_EQ(install.bus->openDevices, 0);
    // Every box is shown while the scan holds the device, the refusal too.
    for (const auto& box : recorder.boxes) {
        EXPECT_TRUE(box.deviceOpen) << Narrow(box.text);
        EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION)) << Narrow(box.text);
    }
    // g_dwBytes is checked only when the scan reached address 127 and that read succeeded. That
    // last read decides the count left behind. ReadFailsWriteSucceeds skips the check, since 127
    // is odd.
    if (!c.refusedAt && c.script.readOk(TEST_ADDRESS_LIMIT - 1)) {
        EXPECT_EQ(g_dwBytes, c.readReports);
    }
}

// ShortRead limits each read to min(6, 2) = 2 bytes, and ReadOfNothing to 0.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScanTest,
    ::testing::Values(
        ScanCase{"AllSucceed", Script(always, always), std::nullopt},
        ScanCase{"NothingAnswers", Script(never, never), std::nullopt},
        ScanCase{"AddressRefusedAt5", Script(always, always, 0xFFFFFFFF, 5), 5},
        ScanCase{"AddressRefusedAt0", Script(always, always, 0xFFFFFFFF, 0), 0},
        ScanCase{"LastAddressRefused", Script(always, always, 0xFFFFFFFF, 127), 127},
        ScanCase{"WriteFailsReadSucceeds", Script([](DWORD a) { return a != 3; }, always), std::nullopt},
        ScanCase{"ReadFailsWriteSucceeds", Script(always, [](DWORD a) { return a % 2 == 0; }), std::nullopt},
        ScanCase{"OneDeviceAt0x50", Script([](DWORD a) { return a == 0x50; }, [](DWORD a) { return a == 0x50; }),
                 std::nullopt},
        ScanCase{"ShortRead", Script(always, always, 2), std::nullopt, 2},
        ScanCase{"ReadOfNothing", Script(always, always, 0), std::nullopt, 0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// 128 addresses at two boxes each gives 256. g_szMessage keeps the last address report, not the
// success text.
TEST(ScanTest, AllSucceedingShowsTheTwoBoxesOfEveryAddressInTurn) {
    ScriptedBusInstall install{BusScript{}};
    BoxRecorder recorder([&] { return install.bus->openDevices > 0; });
    RunDialog(ClickTest);
    ASSERT_EQ(recorder.boxes.size(), 256u);
    for (DWORD a = 0; a < 128; ++a) {
        EXPECT_EQ(recorder.boxes[2 * a].text, AddressText(a));
        EXPECT_EQ(recorder.boxes[2 * a].address, a);
        EXPECT_EQ(recorder.boxes[2 * a + 1].text, u"Test Success");
    }
    EXPECT_EQ(recorder.boxes.back().text, u"Test Success");
    EXPECT_EQ(std::u16string(g_szMessage), u"address 127");
}

// Each starting address, including one outside the scan's range, must be left as it was.
TEST(ScanTest, OpenFailureShowsOneBoxAndTouchesNothingElse) {
    for (DWORD before : {kAddressAtLoad, DWORD{128}, DWORD{5}}) {
        g_dwAddress = before;
        BusScript script;
        script.openFails = true;
        ScriptedBusInstall install(script);
        BoxRecorder recorder([&] { return install.bus->openDevices > 0; });
        RunDialog(ClickTest);
        ASSERT_EQ(recorder.Texts(), std::vector<std::u16string>{u"unable open i2c2 port"});
        EXPECT_FALSE(recorder.boxes[0].deviceOpen);
        ASSERT_EQ(install.bus->calls.size(), 1u);
        EXPECT_EQ(install.bus->calls[0].kind, BusCall::Open);
        EXPECT_EQ(g_dwAddress, before);
        EXPECT_EQ(g_hBus, INVALID_HANDLE_VALUE);
    }
}

// A row command is the Open step and the Address step first: what they send
// is what every later command of any kind sends.
DWORD AddressTheNextCommandSends() {
    // Its own install and recorder keep this helper independent of what the caller has registered.
    ScriptedBusInstall install{BusScript{}};
    BoxRecorder recorder;
    // Returns 0xFFFFFFFF when the open fails or no address control was recorded. Otherwise it
    // returns the value of the first control.
    if (!BusOpenStep()) return 0xFFFFFFFF;
    if (BusAddressStep()) BusCloseStep();
    for (const auto& call : install.bus->calls)
        if (call.kind == BusCall::AddressControl) return call.value;
    return 0xFFFFFFFF;
}

TEST(ScanTest, StartValuesOfTheBusState) {
    EXPECT_EQ(kAddressAtLoad, 80u);
    EXPECT_EQ(kBytesAtLoad, 6u);
    EXPECT_EQ(g_abTestData[0], 0x36);
    EXPECT_EQ(g_abTestData[1], 0x0B);
    // The set-address control code the scripted device matches on.
    EXPECT_EQ(IOCTL_BUS_SET_ADDRESS, 0x220800u);
    EXPECT_EQ(TEST_ADDRESS_LIMIT, 128u);
}

TEST(ScanTest, FirstCommandBeforeAnyScanSends80) {
    // g_dwAddress is process-wide, so the check is meaningful only before any scan has moved it.
    if (g_dwAddress != kAddressAtLoad) GTEST_SKIP() << "a scan ran earlier in this process; ctest runs each test alone";
    EXPECT_EQ(AddressTheNextCommandSends(), 80u);
}

// Both scans start at 0 although the first left the address at 128. A scan does not continue from
// the address it left.
TEST(ScanTest, AfterAFullScanTheNextCommandSends128AndASecondScanStartsAt0) {
    for (int scan = 0; scan < 2; ++scan) {
        ScriptedBusInstall install{BusScript{}};
        BoxRecorder recorder;
        RunDialog(ClickTest);
        ASSERT_GE(install.bus->calls.size(), 2u);
        EXPECT_EQ(install.bus->calls[1].kind, BusCall::AddressControl);
        EXPECT_EQ(install.bus->calls[1].value, 0u) << "scan " << scan;
        EXPECT_EQ(g_dwAddress, 128u);
        EXPECT_EQ(AddressTheNextCommandSends(), 128u);
    }
}

TEST(ScanTest, AfterARefusedAddressTheNextCommandSendsIt) {
    BusScript script;
    script.refuseAddressFrom = 5;
    {
        ScriptedBusInstall install(script);
        BoxRecorder recorder([&] { return install.bus->openDevices > 0; });
        RunDialog(ClickTest);
        ASSERT_FALSE(recorder.boxes.empty());
        EXPECT_EQ(recorder.boxes.back().text, u"DeviceIoControl failed");
        EXPECT_TRUE(recorder.boxes.back().deviceOpen);
        EXPECT_EQ(recorder.boxes.back().address, 5u);
    }
    EXPECT_EQ(AddressTheNextCommandSends(), 5u);
}

TEST(ScanTest, AddressReportFitsAnyValue) {
    BoxRecorder recorder;
    // Values above 0x7FFFFFFF appear in the report as negative numbers: 0x80000000 as -2147483648
    // and 0xFFFFFFFF as -1.
    for (DWORD value : {DWORD{0}, DWORD{128}, DWORD{0x7FFFFFFF}, DWORD{0x80000000}, DWORD{0xFFFFFFFF}}) {
        g_dwAddress = value;
        BusAddressReport();
    }
    EXPECT_EQ(recorder.Texts(), (std::vector<std::u16string>{u"address 0", u"address 128", u"address 2147483647",
                                                             u"address -2147483648", u"address -1"}));
    g_dwAddress = kAddressAtLoad;
}

}  // namespace
