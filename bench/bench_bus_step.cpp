// One bus step through the core calls the tool makes (handle, stream front,
// simulated bus), beside the same step on the simulated bus alone, and the
// core calls alone: the same calls with a driver that moves nothing behind
// "I2C2:", which is the tool's own cost per step. scripts/bench.sh prints
// them side by side.
//
// The simulated bus keeps its image in a temporary folder, or where
// QUORVELA_BUS=sim:PATH says. A case whose open or step fails is reported
// as an error, never timed, and the run ends with status 1.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/coredll.h"
#include "core/stream_driver.h"
#include "i2c_driver/bus_select.h"
#include "i2c_driver/i2c_stream.h"
#include "i2c_driver/sim_bus.h"

namespace {

constexpr DWORD kAddress = SIM_EEPROM_ADDRESS;
constexpr DWORD kAbsent = 0x23;  // most of a scan: nobody answers
const BYTE kTestData[2] = {0x36, 0x0B};

int g_failures = 0;

// Marks the case as failed; its figures are not timings. Before the timing
// loop the loop then does not run; inside it, the caller breaks out.
void Fail(benchmark::State& state, const std::string& what) {
    ++g_failures;
    state.SkipWithError((what + " (last error " + std::to_string(GetLastError()) + ")").c_str());
}

// A device that moves nothing and answers at the EEPROM's address only, as
// the simulated bus does: what is left of a step is the core calls.
class NullDevice : public IStreamDevice {
public:
    BOOL IoControl(DWORD, const void* in, DWORD inSize, void*, DWORD, DWORD* bytesReturned) override {
        if (inSize != sizeof m_address) return Refuse(ERROR_INVALID_PARAMETER);
        std::memcpy(&m_address, in, sizeof m_address);
        if (bytesReturned) *bytesReturned = 0;
        return TRUE;
    }
    DWORD Seek(LONG distance, DWORD) override { return static_cast<DWORD>(distance); }
    BOOL Read(void*, DWORD count, DWORD* bytesRead) override { return Move(count, bytesRead); }
    BOOL Write(const void*, DWORD count, DWORD* bytesWritten) override { return Move(count, bytesWritten); }

private:
    static BOOL Refuse(DWORD error) {
        SetLastError(error);
        return FALSE;
    }
    BOOL Move(DWORD count, DWORD* moved) {
        if (moved) *moved = m_address == kAddress ? count : 0;
        return m_address == kAddress ? TRUE : Refuse(ERROR_GEN_FAILURE);
    }
    DWORD m_address = 0;
};

class NullDriver : public IStreamDriver {
public:
    std::unique_ptr<IStreamDevice> Open(DWORD, DWORD, DWORD) override { return std::make_unique<NullDevice>(); }
};

// The simulated bus for the whole run: its adapter, and "I2C2:" on it or
// on the driver that moves nothing.
struct Bus {
    std::string tempDir;
    std::shared_ptr<SimI2cAdapter> adapter;
    std::shared_ptr<IStreamDriver> sim;
    std::shared_ptr<IStreamDriver> null = std::make_shared<NullDriver>();
};
Bus* g_bus = nullptr;

bool SetUpBus(Bus& bus, std::string* error) {
    std::string image;
    const char* setting = std::getenv("QUORVELA_BUS");
    if (setting != nullptr && *setting != '\0') {
        const std::string_view value = setting;
        if (!value.starts_with("sim:") || value.size() == 4) {
            *error = "QUORVELA_BUS must be unset or sim:PATH: these are the simulated bus's steps";
            return false;
        }
        image = std::string(value.substr(4));
    } else {
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvela_bench.XXXXXX";
        if (!mkdtemp(dir.data())) {
            *error = "cannot make a temporary folder for the bus image";
            return false;
        }
        bus.tempDir = dir;
        image = dir + "/eeprom.bin";
    }
    bus.adapter = std::make_shared<SimI2cAdapter>(image);
    bus.sim = std::make_shared<I2cStreamDriver>(bus.adapter);
    return true;
}

enum class Behind { Sim, Null };

HANDLE OpenBus(Behind behind) {
    RegisterStreamDriver(I2C_BUS_DEVICE_NAME, behind == Behind::Sim ? g_bus->sim : g_bus->null);
    return CreateFileW(I2C_BUS_DEVICE_NAME, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Core calls: each step as the tool makes it, on a handle opened once.
class Core {
public:
    Core(benchmark::State& state, Behind behind) : m_handle(OpenBus(behind)) {
        if (m_handle == INVALID_HANDLE_VALUE) Fail(state, "cannot open I2C2:");
    }
    ~Core() {
        if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    }
    BOOL Address(DWORD address) {
        return DeviceIoControl(m_handle, IOCTL_I2C_SET_SLAVE_ADDRESS, &address, sizeof address, nullptr, 0, nullptr, nullptr);
    }
    // Sets the address before the timing loop; a refusal fails the case.
    void Select(benchmark::State& state, DWORD address) {
        if (m_handle != INVALID_HANDLE_VALUE && !Address(address)) Fail(state, "the address control was refused");
    }
    HANDLE m_handle;
};

void CoreOpenClose(benchmark::State& state, Behind behind) {
    for (auto _ : state) {
        HANDLE h = OpenBus(behind);
        if (h == INVALID_HANDLE_VALUE) {
            Fail(state, "cannot open I2C2:");
            break;
        }
        if (!CloseHandle(h)) {
            Fail(state, "cannot close I2C2:");
            break;
        }
    }
}

void DriverOpenClose(benchmark::State& state) {
    for (auto _ : state) {
        if (!g_bus->adapter->Open(GENERIC_READ | GENERIC_WRITE, 0)) {
            Fail(state, "cannot open the simulated bus");
            break;
        }
    }
}

void CoreAddress(benchmark::State& state, Behind behind) {
    Core core(state, behind);
    for (auto _ : state) {
        if (!core.Address(kAddress)) {
            Fail(state, "the address control was refused");
            break;
        }
    }
}

void CoreSeek(benchmark::State& state, Behind behind) {
    Core core(state, behind);
    for (auto _ : state) {
        if (SetFilePointer(core.m_handle, 0, nullptr, FILE_BEGIN) != 0) {
            Fail(state, "the seek failed");
            break;
        }
    }
}

void CoreWrite(benchmark::State& state, Behind behind) {
    Core core(state, behind);
    core.Select(state, kAddress);
    DWORD moved = 0;
    for (auto _ : state) {
        SetFilePointer(core.m_handle, 0, nullptr, FILE_BEGIN);
        if (!WriteFile(core.m_handle, kTestData, sizeof kTestData, &moved, nullptr)) {
            Fail(state, "the write failed");
            break;
        }
    }
}

// Seek and read six bytes at position 0 of one slave, as the scan does: the
// EEPROM answers, an absent slave makes the read fail.
void CoreReadFrom(benchmark::State& state, Behind behind, DWORD address) {
    Core core(state, behind);
    core.Select(state, address);
    BYTE reply[6];
    DWORD moved = 0;
    const BOOL expected = address == kAddress;
    for (auto _ : state) {
        SetFilePointer(core.m_handle, 0, nullptr, FILE_BEGIN);
        if (ReadFile(core.m_handle, reply, sizeof reply, &moved, nullptr) != expected) {
            Fail(state, expected ? "the read failed" : "a read from an absent slave succeeded");
            break;
        }
    }
}

// The same steps on the simulated bus alone.
template <typename Step>
void OnDriver(benchmark::State& state, Step step, const char* what) {
    auto bus = g_bus->adapter->Open(GENERIC_READ | GENERIC_WRITE, 0);
    if (!bus) Fail(state, "cannot open the simulated bus");
    for (auto _ : state) {
        if (!step(*bus)) {
            Fail(state, what);
            break;
        }
    }
}

void DriverAddress(benchmark::State& state) {
    OnDriver(state, [](auto& bus) { return bus.SelectAddress(kAddress); }, "the address was refused");
}

void DriverWrite(benchmark::State& state) {
    OnDriver(state, [](auto& bus) { return bus.Write(kAddress, 0, kTestData, sizeof kTestData); }, "the write failed");
}

void DriverReadFrom(benchmark::State& state, DWORD address) {
    BYTE reply[6];
    const BOOL expected = address == kAddress;
    OnDriver(state, [&](auto& bus) { return bus.Read(static_cast<BYTE>(address), 0, reply, sizeof reply) == expected; },
             expected ? "the read failed" : "a read from an absent slave succeeded");
}

// Names are Step/<step>/<Core|Driver|Own>: scripts/bench.sh pairs them.
BENCHMARK_CAPTURE(CoreOpenClose, Sim, Behind::Sim)->Name("Step/OpenClose/Core");
BENCHMARK(DriverOpenClose)->Name("Step/OpenClose/Driver");
BENCHMARK_CAPTURE(CoreOpenClose, Null, Behind::Null)->Name("Step/OpenClose/Own");
BENCHMARK_CAPTURE(CoreAddress, Sim, Behind::Sim)->Name("Step/Address/Core");
BENCHMARK(DriverAddress)->Name("Step/Address/Driver");
BENCHMARK_CAPTURE(CoreAddress, Null, Behind::Null)->Name("Step/Address/Own");
BENCHMARK_CAPTURE(CoreSeek, Sim, Behind::Sim)->Name("Step/Seek/Core");
BENCHMARK_CAPTURE(CoreSeek, Null, Behind::Null)->Name("Step/Seek/Own");
BENCHMARK_CAPTURE(CoreWrite, Sim, Behind::Sim)->Name("Step/SeekWrite2/Core");
BENCHMARK(DriverWrite)->Name("Step/SeekWrite2/Driver");
BENCHMARK_CAPTURE(CoreWrite, Null, Behind::Null)->Name("Step/SeekWrite2/Own");
BENCHMARK_CAPTURE(CoreReadFrom, Sim, Behind::Sim, kAddress)->Name("Step/SeekRead6/Core");
BENCHMARK_CAPTURE(DriverReadFrom, Sim, kAddress)->Name("Step/SeekRead6/Driver");
BENCHMARK_CAPTURE(CoreReadFrom, Null, Behind::Null, kAddress)->Name("Step/SeekRead6/Own");
BENCHMARK_CAPTURE(CoreReadFrom, SimAbsent, Behind::Sim, kAbsent)->Name("Step/SeekRead6Absent/Core");
BENCHMARK_CAPTURE(DriverReadFrom, SimAbsent, kAbsent)->Name("Step/SeekRead6Absent/Driver");
BENCHMARK_CAPTURE(CoreReadFrom, NullAbsent, Behind::Null, kAbsent)->Name("Step/SeekRead6Absent/Own");

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    Bus bus;
    std::string error;
    if (!SetUpBus(bus, &error)) {
        std::fprintf(stderr, "bench_bus_step: %s\n", error.c_str());
        return 2;
    }
    g_bus = &bus;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    UnregisterStreamDriver(I2C_BUS_DEVICE_NAME);
    g_bus = nullptr;
    if (!bus.tempDir.empty()) {
        unlink((bus.tempDir + "/eeprom.bin").c_str());
        rmdir(bus.tempDir.c_str());
    }
    if (g_failures > 0) {
        std::fprintf(stderr, "bench_bus_step: %d case(s) failed; they were not timed\n", g_failures);
        return 1;
    }
    return 0;
}
