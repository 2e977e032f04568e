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
    EnvValue(const char* name, const char* value) : m_name(name) {
        if (const char* v = std::getenv(name)) m_before = v;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvValue() {
        if (m_before)
            setenv(m_name, m_before->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_before;
};

HANDLE OpenBus() {
    return CreateFileW(I2C_BUS_DEVICE_NAME, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

class BusSelectLinux : public ::testing::Test {
protected:
    void SetUp() override { UnregisterStreamDriver(I2C_BUS_DEVICE_NAME); }
    void TearDown() override { UnregisterStreamDriver(I2C_BUS_DEVICE_NAME); }
};

// This machine has no I2C adapter, so what shows the back end is the open:
// the i2c-dev back end's own answers for a missing node and for a node that
// is no adapter.
TEST_F(BusSelectLinux, ANodePathInstallsTheI2cDevBackEnd) {
    struct Case {
        const char* node;
        DWORD openError;
    } cases[] = {
        {"/dev/i2c-quorvela-none", ERROR_FILE_NOT_FOUND},
        {"/dev/null", ERROR_BAD_DEVICE},
    };
    EnvValue width("QUORVELA_I2C_SUBADDRESS", nullptr);
    EnvValue unsafe("QUORVELA_I2C_UNSAFE", nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        std::string error;
        ASSERT_TRUE(InstallI2cBusDriverFor(c.node, &error)) << error;
        testing::internal::CaptureStderr();
        EXPECT_EQ(OpenBus(), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.openError);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.node), std::string::npos);
    }
}

TEST_F(BusSelectLinux, BadI2cSettingsRegisterNothing) {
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
        EXPECT_FALSE(InstallI2cBusDriverFor("/dev/i2c-1", &error));
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        EXPECT_NE(error.find("/dev/i2c-1"), std::string::npos) << error;
        EXPECT_EQ(OpenBus(), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << "nothing registered";
    }
}

}  // namespace
