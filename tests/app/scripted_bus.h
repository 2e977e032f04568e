// A driver for "I2C2:" that plays a script and notes every call it gets,
// with the program's bus state at that moment.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/stream_driver.h"

struct BusCall {
    enum Kind { Open, AddressControl, Seek, Write, Read, Close } kind;
    DWORD value = 0;            // address sent, position sought, or count asked for
    std::vector<BYTE> bytes{};  // what a write carried
    DWORD stateAddress = 0;     // g_dwAddress at the call
    // How an open asked for the device, and how a seek counted its position.
    DWORD access = 0, share = 0, disposition = 0;
    DWORD moveMethod = 0;
    bool operator==(const BusCall&) const = default;
};
// What the program asks of "I2C2:": reading and writing, no sharing, an
// existing device; every seek counted from the beginning.
inline constexpr DWORD kBusAccess = GENERIC_READ | GENERIC_WRITE;
inline constexpr DWORD kBusShare = 0;
inline constexpr DWORD kBusDisposition = OPEN_EXISTING;
inline constexpr DWORD kBusMoveMethod = FILE_BEGIN;
std::string ToString(const BusCall& call);

struct BusScript {
    bool openFails = false;
    DWORD refuseAddressFrom = 0xFFFFFFFF;  // address controls from this value on fail
    std::function<bool(DWORD address)> writeOk = [](DWORD) { return true; };
    std::function<bool(DWORD address)> readOk = [](DWORD) { return true; };
    DWORD readReports = 0xFFFFFFFF;        // a successful read moves at most this many bytes
    std::vector<BYTE> readData;            // what a successful read delivers; 0xA5 bytes when empty
};

class ScriptedBus : public IStreamDriver {
public:
    explicit ScriptedBus(BusScript script) : m_script(std::move(script)) {}
    std::unique_ptr<IStreamDevice> Open(DWORD desiredAccess, DWORD shareMode, DWORD creationDisposition) override;

    std::vector<BusCall> calls;
    int openDevices = 0;

private:
    friend class ScriptedDevice;
    BusScript m_script;
};

// Puts a ScriptedBus behind "I2C2:" for the life of the object.
struct ScriptedBusInstall {
    explicit ScriptedBusInstall(BusScript script);
    ~ScriptedBusInstall();
    std::shared_ptr<ScriptedBus> bus;
};
