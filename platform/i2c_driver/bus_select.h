// What stands behind "I2C2:", chosen by the environment setting QUORVELA_BUS:
//   unset, empty or "sim"  the simulated bus, its image at the per-user place
//                          $XDG_STATE_HOME/quorvela/eeprom-0x50.bin
//                          (~/.local/state/... when XDG_STATE_HOME is unset)
//   "sim:PATH"             the simulated bus, its image at PATH
//   "/dev/i2c-N"           a Linux i2c-dev node, with QUORVELA_I2C_SUBADDRESS
//                          and QUORVELA_I2C_UNSAFE (i2c_driver/linux/i2c_dev_adapter.h)
// A value that cannot be used is an error, never a quiet fallback.
#pragma once

#include <string>

inline constexpr char16_t I2C_BUS_DEVICE_NAME[] = u"I2C2:";

// Reads QUORVELA_BUS and registers the driver behind "I2C2:". On failure
// registers nothing and says why in *error.
bool InstallI2cBusDriver(std::string* error);
// The same for a given value of the setting; nullptr stands for unset.
bool InstallI2cBusDriverFor(const char* setting, std::string* error);
// The per-user image of the simulated bus; makes its folder (mode 0700).
bool DefaultSimImagePath(std::string* path, std::string* error);
