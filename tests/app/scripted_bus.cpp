#include "scripted_bus.h"

#include <algorithm>
#include <cstring>

#include "bus_steps.h"

std::string ToString(const BusCall& call) {
    // Indexed by call.kind, so the names must follow the order of BusCall::Kind.
    static const char* const names[] = {"open", "address", "seek", "write", "read", "close"};
    std::string s = names[call.kind];
    s += " " + std::to_string(call.value);
    for (BYTE b : call.bytes) s += " " + std::to_string(b);
    s += " @" + std::to_string(call.stateAddress);
    if (call.kind == BusCall::Open) {
        s += " access " + std::to_string(call.access) + " share " + std::to_string(call.share) + " disposition " +
             std::to_string(call.disposition);
    }
    if (call.kind == BusCall::Seek) s += " method " + std::to_string(call.moveMethod);
    return s;
}

class ScriptedDevice : public IStreamDevice {
public:
    explicit ScriptedDevice(ScriptedBus& bus) : m_bus(bus) { ++m_bus.openDevices; }
    ~ScriptedDevice() override {
        // Destroying the device is what logs Close and lowers openDevices.
        Note(BusCall::Close, 0);
        --m_bus.openDevices;
    }

    BOOL IoControl(DWORD code, const void* in, DWORD inSize, void*, DWORD, DWORD*) override {
        // The starting value stays if the code is not the set-address control or the input is not
        // exactly one DWORD. Such a request is refused like an address at or above
        // refuseAddressFrom.
        DWORD address = 0xDEADBEEF;
        if (code == IOCTL_BUS_SET_ADDRESS && in && inSize == sizeof address) std::memcpy(&address, in, sizeof address);
        Note(BusCall::AddressControl, address);
        if (address == 0xDEADBEEF || address >= m_bus.m_script.refuseAddressFrom) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // m_address changes only on success. Reads and writes before any successful address
        // control are judged for 0xFFFFFFFF.
        m_address = address;
        return TRUE;
    }
    DWORD Seek(LONG distance, DWORD moveMethod) override {
        Note(BusCall::Seek, static_cast<DWORD>(distance));
        // The move method is attached to the call just logged. Only FILE_BEGIN returns the
        // distance.
        m_bus.calls.back().moveMethod = moveMethod;
        return moveMethod == FILE_BEGIN ? static_cast<DWORD>(distance) : INVALID_SET_FILE_POINTER;
    }
    BOOL Read(void* buffer, DWORD count, DWORD* bytesRead) override {
        Note(BusCall::Read, count);
        if (!m_bus.m_script.readOk(m_address)) {
            if (bytesRead) *bytesRead = 0;
            SetLastError(ERROR_I2C_NO_ACK);
            return FALSE;
        }
        // For example, count 6 with readReports 2 moves 2 bytes. An empty readData fills the moved
        // bytes with a fixed pattern. Otherwise at most readData.size() bytes are copied and the
        // rest of the buffer is untouched.
        DWORD moved = std::min(count, m_bus.m_script.readReports);
        if (m_bus.m_script.readData.empty()) {
            std::memset(buffer, 0xA5, moved);
        } else {
            const auto& data = m_bus.m_script.readData;
            std::memcpy(buffer, data.data(), std::min<std::size_t>(moved, data.size()));
        }
        if (bytesRead) *bytesRead = moved;
        return TRUE;
    }
    BOOL Write(const void* buffer, DWORD count, DWORD* bytesWritten) override {
        Note(BusCall::Write, count);
        auto* bytes = static_cast<const BYTE*>(buffer);
        // The bytes are logged even when the script then refuses the write.
        m_bus.calls.back().bytes.assign(bytes, bytes + count);
        bool ok = m_bus.m_script.writeOk(m_address);
        if (bytesWritten) *bytesWritten = ok ? count : 0;
        if (!ok) SetLastError(ERROR_I2C_NO_ACK);
        return ok ? TRUE : FALSE;
    }

private:
    void Note(BusCall::Kind kind, DWORD value) { m_bus.calls.push_back({kind, value, {}, g_dwAddress}); }

    ScriptedBus& m_bus;
    DWORD m_address = 0xFFFFFFFF;
};

// The open is logged before the failure check, so a failed open still appears as one call.
std::unique_ptr<IStreamDevice> ScriptedBus::Open(DWORD desiredAccess, DWORD shareMode, DWORD creationDisposition) {
    calls.push_back({.kind = BusCall::Open,
                     .stateAddress = g_dwAddress,
                     .access = desiredAccess,
                     .share = shareMode,
                     .disposition = creationDisposition});
    if (m_script.openFails) {
        SetLastError(ERROR_DEV_NOT_EXIST);
        return nullptr;
    }
    return std::make_unique<ScriptedDevice>(*this);
}

// The registry and the install share the bus, so tests can read calls and openDevices after the
// device is gone.
ScriptedBusInstall::ScriptedBusInstall(BusScript script) : bus(std::make_shared<ScriptedBus>(std::move(script))) {
    RegisterStreamDriver(u"I2C2:", bus);
}

ScriptedBusInstall::~ScriptedBusInstall() { UnregisterStreamDriver(u"I2C2:"); }
