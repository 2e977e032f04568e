// QUORVELA_BUS: what stands behind "I2C2:".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "bus_fixture.h"
#include "core/stream_driver.h"
#include "i2c_driver/bus_select.h"
#include "i2c_driver/sim_bus.h"

namespace {

// Keeps the process environment as it was found.
class SavedEnv {
public:
    // Records the value, or that the variable was unset, so the destructor restores exactly that
    // state; Set(nullptr) unsets it.
    explicit SavedEnv(const char* name) : m_name(name) {
        if (const char* v = std::getenv(name)) m_value = v;
    }
    ~SavedEnv() {
        if (m_value) setenv(m_name, m_value->c_str(), 1);
        else unsetenv(m_name);
    }
    void Set(const char* value) {
        if (value) setenv(m_name, value, 1);
        else unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the fixture passes string
    // literals.
    const char* m_name;
    std::optional<std::string> m_value;
};

class BusSelect : public ::testing::Test {
protected:
    // Unregistering before and after makes each test start and end with no driver behind the bus
    // name, whatever an earlier test left.
    void SetUp() override { UnregisterStreamDriver(I2C_BUS_DEVICE_NAME); }
    void TearDown() override { UnregisterStreamDriver(I2C_BUS_DEVICE_NAME); }

    // Whether "I2C2:" now stands on a simulated bus whose image is at path.
    static void ExpectSimAt(const std::string& path) {
        // A one-byte write at 0 ties the bus to path: the file must then be a fresh erased image
        // with only byte 0 set to 0x2A, so an image elsewhere or one with older contents fails.
        HANDLE h = OpenBus();
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(SelectAddress(h, SIM_EEPROM_ADDRESS));
        EXPECT_TRUE(WriteAt(h, 0, Bytes{0x2A}));
        CloseHandle(h);
        Bytes expected = Erased();
        expected[0] = 0x2A;
        EXPECT_EQ(FileBytes(path), expected);
    }
    static void ExpectNothingInstalled() {
        EXPECT_EQ(OpenBus(), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    }

    // Declared before the saved variables, so at teardown the variables are restored first and the
    // folder is removed last.
    TempDir dir;
    SavedEnv xdg{"XDG_STATE_HOME"};
    SavedEnv home{"HOME"};
    SavedEnv bus{"QUORVELA_BUS"};
};

TEST_F(BusSelect, DefaultImageUnderTheStateFolder) {
    // Null stands for an unset variable; all three settings must pick the default simulated image.
    for (const char* setting : {static_cast<const char*>(nullptr), "", "sim"}) {
        SCOPED_TRACE(setting ? setting : "unset");
        // A new state folder each round, so the xdg folder is missing again.
        TempDir state;
        xdg.Set((state.Path() + "/xdg/").c_str());  // missing, with a trailing slash
        bus.Set(setting);
        std::string error;
        ASSERT_TRUE(InstallI2cBusDriver(&error)) << error;
        const std::string folder = state.Path() + "/xdg/quorvela";
        struct stat st {};
        // The folder must exist right after install, before any open, with mode 0700.
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ExpectSimAt(folder + "/eeprom-0x50.bin");
    }
}

TEST_F(BusSelect, HomeStandsInForAnUnusableStateFolder) {
    // Unset, empty and relative XDG_STATE_HOME all fall back to HOME: HOME=/tmp/u gives
    // /tmp/u/.local/state/quorvela/eeprom-0x50.bin.
    for (const char* stateHome : {static_cast<const char*>(nullptr), "", "relative/state"}) {
        SCOPED_TRACE(stateHome ? stateHome : "unset");
        TempDir user;
        xdg.Set(stateHome);
        home.Set(user.Path().c_str());
        std::string error;
        ASSERT_TRUE(InstallI2cBusDriverFor("sim", &error)) << error;
        ExpectSimAt(user.Path() + "/.local/state/quorvela/eeprom-0x50.bin");
    }
}

// Unset is a well-formed bus: with no folder for its image the tool starts,
// and each open fails, saying why.
TEST_F(BusSelect, DefaultImageWithoutAFolderFailsEachOpenWithTheReason) {
    // A regular file where the state folder should be, so making file/quorvela under it fails with
    // ENOTDIR.
    PutFile(dir / "file", Bytes{1});
    struct Case {
        const char* what;
        std::optional<std::string> stateHome, homeValue;
        std::vector<std::string> mentions;
    } cases[] = {
        {"a state folder that cannot be made", dir / "file", std::nullopt,
         {"cannot make the folder " + (dir / "file/quorvela"), std::strerror(ENOTDIR)}},
        {"no HOME", std::nullopt, std::nullopt, {"HOME", "QUORVELA_BUS=sim:PATH"}},
        {"a relative HOME", std::nullopt, "relative", {"HOME"}},
    };
    for (const auto& c : cases) {
        for (const char* setting : {static_cast<const char*>(nullptr), "sim"}) {
            SCOPED_TRACE(testing::Message() << c.what << ", QUORVELA_BUS " << (setting ? setting : "unset"));
            xdg.Set(c.stateHome ? c.stateHome->c_str() : nullptr);
            home.Set(c.homeValue ? c.homeValue->c_str() : nullptr);
            std::string error;
            // Install succeeds although no image folder can exist; only the opens fail.
            ASSERT_TRUE(InstallI2cBusDriverFor(setting, &error)) << error;
            // Two opens show the error and its message repeat on each open, not only the first.
            for (int open = 0; open < 2; ++open) {
                testing::internal::CaptureStderr();
                EXPECT_EQ(OpenBus(), INVALID_HANDLE_VALUE);
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
                const std::string said = testing::internal::GetCapturedStderr();
                EXPECT_EQ(said.rfind("i2c_driver_tests: I2C2: ", 0), 0u) << said;
                for (const auto& text : c.mentions) EXPECT_NE(said.find(text), std::string::npos) << said;
            }
            // Unregistered inside the loop so the next install starts from nothing.
            UnregisterStreamDriver(I2C_BUS_DEVICE_NAME);
        }
    }
}

TEST_F(BusSelect, ImageAtAGivenPath) {
    std::string error;
    // The space in the path is kept as it stands.
    ASSERT_TRUE(InstallI2cBusDriverFor(("sim:" + (dir / "my image.bin")).c_str(), &error)) << error;
    ExpectSimAt(dir / "my image.bin");
}

TEST_F(BusSelect, RelativeImagePathIsTakenFromTheWorkingFolder) {
    char* before = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    // The result is checked only after the working folder is restored, so a failed install does
    // not leave later tests running in dir.
    const bool installed = InstallI2cBusDriverFor("sim:rel.bin", nullptr);
    ASSERT_EQ(chdir(before), 0);  // the image stays where it was named
    std::free(before);
    ASSERT_TRUE(installed);
    ExpectSimAt(dir / "rel.bin");
}

TEST_F(BusSelect, GivenPathsFolderIsNotMade) {
    ASSERT_TRUE(InstallI2cBusDriverFor(("sim:" + (dir / "no/eeprom.bin")).c_str(), nullptr));
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenBus(), INVALID_HANDLE_VALUE);
    // The message is captured and dropped; only the error code and the folder's absence are
    // checked.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // The named folder "no" must still be missing after the open.
    EXPECT_EQ(access((dir / "no").c_str(), F_OK), -1);
}

struct RefusedSetting {
    const char* value;
    const char* mentions;  // besides the value itself
};

TEST_F(BusSelect, RefusedSettingsRegisterNothing) {
    // Wrong case, a trailing space, a longer word, an i2c-dev name and sim with an empty path are
    // all refused; each error must quote QUORVELA_BUS=value in full and name the sim:PATH form.
    const RefusedSetting cases[] = {
        {"sim:", "sim:PATH"},
        {"garbage", "sim:PATH"},
        {"SIM", "sim:PATH"},
        {"sim ", "sim:PATH"},
        {"simulated", "sim:PATH"},
        {"i2c-1", "sim:PATH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::string error;
        EXPECT_FALSE(InstallI2cBusDriverFor(c.value, &error));
        EXPECT_NE(error.find(std::string("QUORVELA_BUS=") + c.value), std::string::npos) << error;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        // A refusal must leave nothing registered.
        ExpectNothingInstalled();
    }
}

TEST_F(BusSelect, RefusedSettingLeavesTheDriverBefore) {
    ASSERT_TRUE(InstallI2cBusDriverFor(("sim:" + (dir / "kept.bin")).c_str(), nullptr));
    bus.Set("garbage");
    std::string error;
    // Reads the bus from the environment, here set to garbage.
    EXPECT_FALSE(InstallI2cBusDriver(&error));
    EXPECT_NE(error.find("garbage"), std::string::npos);
    // The earlier driver still answers, on kept.bin.
    ExpectSimAt(dir / "kept.bin");
}

// The i2c-dev settings mean nothing to the simulated bus, but a bad value
// is a mistake all the same: it stops the tool on every bus.
TEST_F(BusSelect, BadI2cSettingsAreRefusedOnEveryBus) {
    // Sends the default image into the test folder for the unset, empty and sim cases.
    xdg.Set(dir.Path().c_str());
    const std::optional<std::string> buses[] = {std::nullopt, "", "sim", "sim:" + (dir / "eeprom.bin")};
    struct Bad {
        std::optional<std::string> subAddress, unsafe;
        const char* mentions;
    } bad[] = {{"3", std::nullopt, "QUORVELA_I2C_SUBADDRESS"}, {std::nullopt, "yes", "QUORVELA_I2C_UNSAFE"}};
    for (const auto& b : buses) {
        for (const auto& c : bad) {
            SCOPED_TRACE(testing::Message() << (b ? *b : "unset") << ", " << c.mentions);
            std::string error;
            // The bus, c.subAddress and c.unsafe go in that order; a sub-address of "3" or an
            // unsafe of "yes" is refused on each bus.
            EXPECT_FALSE(InstallI2cBusDriverWith({b, c.subAddress, c.unsafe}, &error));
            EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
            ExpectNothingInstalled();
        }
        std::string error;
        // With both set to "1" the same bus installs, so the refusals above come from the bad
        // value alone.
        EXPECT_TRUE(InstallI2cBusDriverWith({b, "1", "1"}, &error)) << error;
        UnregisterStreamDriver(I2C_BUS_DEVICE_NAME);
    }
}

}  // namespace
