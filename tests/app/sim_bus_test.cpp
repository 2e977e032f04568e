// The scan against the simulated bus: one EEPROM at 0x50, nothing else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app_fixture.h"
#include "bus_steps.h"
#include "core/stream_driver.h"
#include "i2c_driver/bus_select.h"

namespace {

TEST(ScanOnSimulatedBus, FindsOnlyTheEepromAt80) {
    char folderTemplate[] = "/tmp/quorvela-app-test-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    std::filesystem::path folder = folderTemplate;
    std::string image = (folder / "eeprom.bin").string();
    std::string error;
    ASSERT_TRUE(InstallI2cBusDriverFor(("sim:" + image).c_str(), &error)) << error;

    BoxRecorder recorder;
    RunDialog([](CDialog& dlg) { AfxClickButton(dlg, IDC_TEST); });
    UnregisterStreamDriver(I2C_BUS_DEVICE_NAME);

    EXPECT_EQ(recorder.Texts(), (std::vector<std::u16string>{u"address 80", u"Test Success"}));
    EXPECT_EQ(g_dwAddress, 128u);
    // The test bytes landed at position 0 of the chip's image.
    std::ifstream file(image, std::ios::binary);
    char bytes[2] = {};
    file.read(bytes, 2);
    EXPECT_EQ(static_cast<BYTE>(bytes[0]), 0x36);
    EXPECT_EQ(static_cast<BYTE>(bytes[1]), 0x0B);
    std::filesystem::remove_all(folder);
}

}  // namespace
