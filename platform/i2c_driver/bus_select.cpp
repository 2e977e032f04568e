/*
 * Picks the I2C bus driver from settings, usually the environment, and registers it under
 * I2C_BUS_DEVICE_NAME. Unset or "sim" uses a simulated EEPROM image in the user's state folder,
 * "sim:PATH" uses a chosen image, and a value starting with "/" uses an i2c-dev node. The
 * sub-address and unsafe settings are parsed first, whatever the bus. Failures return false with
 * the reason in the optional error string, and a registered driver replaces any earlier one.
 */
#include "i2c_driver/bus_select.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "core/stream_driver.h"
#include "i2c_driver/i2c_stream.h"
#include "i2c_driver/sim_bus.h"

namespace {

constexpr const char* kAcceptedForms = "use sim, sim:PATH (an EEPROM image file), an i2c-dev node such as /dev/i2c-1, or unset for the default image";

// Returns false so callers can fail and report in one statement; a null error just drops the text.
bool SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

bool Absolute(const char* dir) { return dir && dir[0] == '/'; }

// mkdir -p, making what is missing private to the user.
bool MakeFolders(const std::string& dir, std::string* error) {
    // Starts at index 1 to skip the root slash: for "/a/b" it makes "/a" then "/a/b", the last
    // pass with npos taking the whole string. Folders that already exist are accepted, so the stat
    // afterwards confirms the final one really is a folder.
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return SetError(error, "cannot make the folder " + part + ": " + std::strerror(errno));
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return SetError(error, "the folder " + dir + " cannot be used: it is not a folder");
    return true;
}

bool InstallSim(std::string imagePath) {
    RegisterStreamDriver(I2C_BUS_DEVICE_NAME,
                         std::make_shared<I2cStreamDriver>(std::make_shared<SimI2cAdapter>(std::move(imagePath))));
    return true;
}

}  // namespace

bool DefaultSimImagePath(std::string* path, std::string* error) {
    std::string stateHome;
    // Only absolute values count; a relative XDG_STATE_HOME or HOME is skipped as if unset.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); Absolute(xdg)) {
        stateHome = xdg;
    } else if (const char* home = std::getenv("HOME"); Absolute(home)) {
        stateHome = std::string(home) + "/.local/state";
    } else {
        return SetError(error,
                        "neither XDG_STATE_HOME nor HOME is set to an absolute folder; set QUORVELA_BUS=sim:PATH");
    }
    while (stateHome.size() > 1 && stateHome.back() == '/') stateHome.pop_back();
    const std::string dir = stateHome + "/quorvela";
    if (!MakeFolders(dir, error)) return false;
    if (path) *path = dir + "/eeprom-0x50.bin";
    return true;
}

BusSettings BusSettingsFromEnvironment() {
    // Keeps unset apart from set-but-empty.
    auto read = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        return std::string(value);
    };
    return {read("QUORVELA_BUS"), read("QUORVELA_I2C_SUBADDRESS"), read("QUORVELA_I2C_UNSAFE")};
}

std::optional<I2cDevSettings> ParseI2cDevSettings(const char* subAddress, const char* unsafe, std::string* error) {
    I2cDevSettings settings;
    const std::string_view width = subAddress ? subAddress : "";
    const std::string_view lift = unsafe ? unsafe : "";
    // Only the exact strings 0, 1 and 2 are taken; unset or empty keeps the default in
    // I2cDevSettings.
    if (width == "0" || width == "1" || width == "2")
        settings.subAddressBytes = static_cast<unsigned>(width[0] - '0');
    else if (!width.empty()) {
        if (error)
            *error = "QUORVELA_I2C_SUBADDRESS must be 2, 1 or 0 (sub-address bytes), not '" + std::string(width) + "'";
        return std::nullopt;
    }
    // "1" lifts the guards; "0", empty or unset leaves the default.
    if (lift == "1")
        settings.guards = false;
    else if (!lift.empty() && lift != "0") {
        if (error) *error = "QUORVELA_I2C_UNSAFE must be 1 (lift the guards) or 0, not '" + std::string(lift) + "'";
        return std::nullopt;
    }
    return settings;
}

bool InstallI2cBusDriverWith(const BusSettings& settings, std::string* error) {
    const std::string_view value = settings.bus ? std::string_view(*settings.bus) : std::string_view();
    // Checked on every bus, so that a mistyped value never goes unnoticed.
    auto text = [](const std::optional<std::string>& v) { return v ? v->c_str() : nullptr; };
    std::string why;
    const auto i2cSettings = ParseI2cDevSettings(text(settings.i2cSubAddress), text(settings.i2cUnsafe), &why);
    // The bus value prefixes the message only when it is set.
    if (!i2cSettings) return SetError(error, value.empty() ? why : "QUORVELA_BUS=" + std::string(value) + ": " + why);
    if (value.empty() || value == "sim") {
        // Unset is a well-formed bus: when its folder cannot be made, the
        // tool starts, and each open says why.
        std::string path;
        // Here the install still succeeds, with a driver built from the reason instead of an image
        // path.
        if (!DefaultSimImagePath(&path, &why)) {
            RegisterStreamDriver(I2C_BUS_DEVICE_NAME,
                                 std::make_shared<I2cStreamDriver>(std::make_shared<SimI2cNoImage>(why)));
            return true;
        }
        return InstallSim(std::move(path));
    }
    if (value.starts_with("sim:")) {
        const std::string_view imagePath = value.substr(4);
        if (imagePath.empty())
            return SetError(error, "QUORVELA_BUS=sim: names no image file; " + std::string(kAcceptedForms));
        std::error_code ec;
        // A relative image path is made absolute against the current folder now; if that fails,
        // the path is used as given.
        std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(imagePath), ec);
        return InstallSim(ec ? std::string(imagePath) : absolute.string());
    }
    if (value.starts_with("/")) {
        auto backEnd = std::make_shared<I2cDevAdapter>(std::string(value), *i2cSettings);
        RegisterStreamDriver(I2C_BUS_DEVICE_NAME, std::make_shared<I2cStreamDriver>(std::move(backEnd)));
        return true;
    }
    return SetError(error, "QUORVELA_BUS=" + std::string(value) + " is not understood; " + kAcceptedForms);
}

bool InstallI2cBusDriver(std::string* error) { return InstallI2cBusDriverWith(BusSettingsFromEnvironment(), error); }

// Replaces only the bus choice; a null setting means unset, the default image, while the
// sub-address and unsafe settings still come from the environment.
bool InstallI2cBusDriverFor(const char* setting, std::string* error) {
    BusSettings settings = BusSettingsFromEnvironment();
    settings.bus = setting ? std::optional<std::string>(setting) : std::nullopt;
    return InstallI2cBusDriverWith(settings, error);
}
