// QUORVELA_BUS naming an i2c-dev node puts the real bus behind "I2C2:".
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/coredll.h"
#include "core/stream_driver.h"
#include "i2c_driver/bus_select.h"

namespace {

// Sets one environment variable for the life of the object.
class EnvValue {
public:
    // The current value is saved before the change so the destructor can restore it. A null value
    // unsets the variable instead of setting it to an empty string.
    EnvValue(const char* name, const char* value) : m_name(name) {
        if (const char* v = std::getenv(name)) m_before = v;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Puts back the saved value, or unsets the variable if it was unset before, so each test
    // leaves the environment as it found it.
    ~EnvValue() {
        if (m_before)
            setenv(m_name, m_before->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is stored, so the name must outlive the object; every use here passes a
    // string literal.
    const char* m_name;
    std::optional<std::string> m_before;
};

// A failed open returns INVALID_HANDLE_VALUE and leaves the reason in GetLastError, which the
// tests check.
HANDLE OpenBus() {
    return CreateFileW(I2C_BUS_DEVICE_NAME, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

class BusSelectLinux : public ::testing::Test {
protected:
    // Unregistering before and after each test means every test starts with no "I2C2:" driver and
    // leaves none behind. The ERROR_FILE_NOT_FOUND checks for "nothing registered" rely on this.
    void SetUp() override { UnregisterStreamDriver(I2C_BUS_DEVICE_NAME); }
    void TearDown() override { UnregisterStreamDriver(I2C_BUS_DEVICE_NAME); }
};

// This machine has no I2C adapter, so what shows the back end is the open:
// the i2c-dev back end's own answers for a missing node and for a node that
// is no adapter.
TEST_F(BusSelectLinux, ANodePathInstallsTheI2cDevBackEnd) {
    // Each case pairs a node with the error the open must give: one path that does not exist, and
    // /dev/null, which exists but is not an adapter.
    struct Case {
        const char* node;
        DWORD openError;
    } cases[] = {
        {"/dev/i2c-quorvela-none", ERROR_FILE_NOT_FOUND},
        {"/dev/null", ERROR_BAD_DEVICE},
    };
    // Both I2C settings are unset, so installation uses their defaults and cannot fail on them.
    EnvValue width("QUORVELA_I2C_SUBADDRESS", nullptr);
    EnvValue unsafe("QUORVELA_I2C_UNSAFE", nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        std::string error;
        ASSERT_TRUE(InstallI2cBusDriverFor(c.node, &error)) << error;
        // Stderr is captured around the open so the test can check that the message names the
        // node.
        testing::internal::CaptureStderr();
        EXPECT_EQ(OpenBus(), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.openError);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.node), std::string::npos);
    }
}

TEST_F(BusSelectLinux, BadI2cSettingsRegisterNothing) {
    // width and unsafe are the values given to the two variables, where null unsets them. mentions
    // is the variable name the error text must contain.
    struct Case {
        const char* width;
        const char* unsafe;
        const char* mentions;
    } cases[] = {
        {"3", nullptr, "QUORVELA_I2C_SUBADDRESS"},
        {"big", nullptr, "QUORVELA_I2C_SUBADDRESS"},
        {nullptr, "yes", "QUORVELA_I2C_UNSAFE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mentions);
        EnvValue width("QUORVELA_I2C_SUBADDRESS", c.width);
        EnvValue unsafe("QUORVELA_I2C_UNSAFE", c.unsafe);
        std::string error;
        // Installation stops at the bad setting before registering anything, and its error names
        // both the variable and the node.
        EXPECT_FALSE(InstallI2cBusDriverFor("/dev/i2c-1", &error));
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        EXPECT_NE(error.find("/dev/i2c-1"), std::string::npos) << error;
        EXPECT_EQ(OpenBus(), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << "nothing registered";
    }
}

// The three settings are read together, where the bus is chosen.
TEST_F(BusSelectLinux, TheThreeSettingsAreReadTogether) {
    {
        EnvValue bus("QUORVELA_BUS", "/dev/i2c-7");
        EnvValue width("QUORVELA_I2C_SUBADDRESS", "1");
        // An empty value is kept as an empty string, distinct from an unset variable, which yields
        // an empty optional below.
        EnvValue unsafe("QUORVELA_I2C_UNSAFE", "");
        const BusSettings settings = BusSettingsFromEnvironment();
        EXPECT_EQ(settings.bus, "/dev/i2c-7");
        EXPECT_EQ(settings.i2cSubAddress, "1");
        EXPECT_EQ(settings.i2cUnsafe, "");
    }
    EnvValue bus("QUORVELA_BUS", nullptr);
    EnvValue width("QUORVELA_I2C_SUBADDRESS", nullptr);
    EnvValue unsafe("QUORVELA_I2C_UNSAFE", nullptr);
    const BusSettings settings = BusSettingsFromEnvironment();
    EXPECT_FALSE(settings.bus.has_value());
    EXPECT_FALSE(settings.i2cSubAddress.has_value());
    EXPECT_FALSE(settings.i2cUnsafe.has_value());
}

// Once read, the settings are what counts: the environment is not asked again.
TEST_F(BusSelectLinux, GivenSettingsStandOverTheEnvironment) {
    EnvValue width("QUORVELA_I2C_SUBADDRESS", "3");
    EnvValue unsafe("QUORVELA_I2C_UNSAFE", "yes");
    std::string error;
    // The given values "1" and "1" are valid while the environment holds the invalid "3" and
    // "yes", so success shows the environment is not consulted.
    EXPECT_TRUE(InstallI2cBusDriverWith({"/dev/i2c-quorvela-none", "1", "1"}, &error)) << error;
    UnregisterStreamDriver(I2C_BUS_DEVICE_NAME);

    EnvValue goodWidth("QUORVELA_I2C_SUBADDRESS", "2");
    // The reverse case: the environment now holds a valid "2", but the given "big" is still
    // refused with a message listing the allowed widths.
    EXPECT_FALSE(InstallI2cBusDriverWith({"/dev/i2c-1", "big", std::nullopt}, &error));
    EXPECT_NE(error.find("QUORVELA_I2C_SUBADDRESS must be 2, 1 or 0"), std::string::npos) << error;
    EXPECT_EQ(OpenBus(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << "nothing registered";
}

TEST(I2cDevSettingsTest, FromTheTwoValues) {
    // Unset and empty both mean width 2 with guards on. An unsafe value of "1" turns guards off
    // and "0" keeps them. A width outside 0 to 2, or any other unsafe value, is refused.
    struct Case {
        const char* subAddress;
        const char* unsafe;
        bool ok;
        unsigned width;
        bool guards;
    } cases[] = {
        {nullptr, nullptr, true, 2, true}, {"", "", true, 2, true},   {"2", "0", true, 2, true},
        {"1", nullptr, true, 1, true},     {"0", "1", true, 0, false}, {"3", nullptr, false, 0, false},
        {"16", nullptr, false, 0, false},  {"two", nullptr, false, 0, false}, {nullptr, "yes", false, 0, false},
        {nullptr, "10", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.subAddress ? c.subAddress : "(unset)") << " / "
                                        << (c.unsafe ? c.unsafe : "(unset)"));
        std::string error;
        auto settings = ParseI2cDevSettings(c.subAddress, c.unsafe, &error);
        ASSERT_EQ(settings.has_value(), c.ok);
        if (!c.ok) {
            // Every refusal names a QUORVELA_I2C_ variable. A refused case holds no settings, so
            // the loop moves on.
            EXPECT_NE(error.find("QUORVELA_I2C_"), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(settings->subAddressBytes, c.width);
        EXPECT_EQ(settings->guards, c.guards);
    }
}

}  // namespace
