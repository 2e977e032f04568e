// What stands behind "I2C2:", chosen by the environment setting QUORVELA_BUS:
//   unset, empty or "sim"  the simulated bus, its image at the per-user place
//                          $XDG_STATE_HOME/quorvela/eeprom-0x50.bin
//                          (~/.local/state/... when XDG_STATE_HOME is unset)
//   "sim:PATH"             the simulated bus, its image at PATH
//   "/dev/i2c-N"           a Linux i2c-dev node, with the settings of
//                          QUORVELA_I2C_SUBADDRESS and QUORVELA_I2C_UNSAFE
// All three are read here and nowhere else; the back end gets its settings.
// A value that cannot be used is an error, never a quiet fallback, on every
// bus. A well-formed bus that cannot be opened is installed all the same,
// the default one when its folder cannot be made too: its opens fail.
#pragma once

#include <optional>
#include <string>

#include "i2c_driver/linux/i2c_dev_adapter.h"

inline constexpr char16_t I2C_BUS_DEVICE_NAME[] = u"I2C2:";

// The bus settings as the environment gives them; nullopt stands for unset.
struct BusSettings {
    std::optional<std::string> bus;            // QUORVELA_BUS
    std::optional<std::string> i2cSubAddress;  // QUORVELA_I2C_SUBADDRESS
    std::optional<std::string> i2cUnsafe;      // QUORVELA_I2C_UNSAFE
};
BusSettings BusSettingsFromEnvironment();

// Registers the driver behind "I2C2:" that the settings choose. On failure
// registers nothing and says why in *error.
bool InstallI2cBusDriverWith(const BusSettings& settings, std::string* error);
// The same with the settings from the environment.
bool InstallI2cBusDriver(std::string* error);
// The same for a given value of QUORVELA_BUS (nullptr stands for unset),
// the other settings from the environment.
bool InstallI2cBusDriverFor(const char* setting, std::string* error);

// The i2c-dev settings from the values of QUORVELA_I2C_SUBADDRESS (2, 1 or
// 0; 2 when unset) and QUORVELA_I2C_UNSAFE (1 lifts the guards; 0 or unset
// keeps them); nullptr stands for unset. nullopt, with the reason in
// *error, for a value that is neither.
std::optional<I2cDevSettings> ParseI2cDevSettings(const char* subAddress, const char* unsafe, std::string* error);

// The per-user image of the simulated bus; makes its folder (mode 0700).
// On failure says why in *error: the folder and what is wrong.
bool DefaultSimImagePath(std::string* path, std::string* error);
