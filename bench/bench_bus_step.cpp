// One bus step through the core calls the tool makes (handle, stream front,
// simulated bus) beside the same step on the simulated bus alone. The
// difference is the tool's own cost per step; scripts/bench.sh prints it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/coredll.h"
#include "core/stream_driver.h"
#include "i2c_driver/bus_select.h"
#include "i2c_driver/i2c_stream.h"
#include "i2c_driver/sim_bus.h"

namespace {

constexpr DWORD kAddress = SIM_EEPROM_ADDRESS;
constexpr DWORD kAbsent = 0x23;  // most of a scan: nobody answers
const BYTE kTestData[2] = {0x36, 0x0B};

// A temporary image, and "I2C2:" on it, for the whole run.
class SimImage {
public:
    SimImage() {
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvela_bench.XXXXXX";
        if (!mkdtemp(dir.data())) std::abort();
        dir_ = dir;
        path_ = dir + "/eeprom.bin";
        adapter_ = std::make_shared<SimI2cAdapter>(path_);
        RegisterStreamDriver(I2C_BUS_DEVICE_NAME, std::make_shared<I2cStreamDriver>(adapter_));
    }
    ~SimImage() {
        UnregisterStreamDriver(I2C_BUS_DEVICE_NAME);
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    SimI2cAdapter& Adapter() { return *adapter_; }

private:
    std::string dir_, path_;
    std::shared_ptr<SimI2cAdapter> adapter_;
};

SimImage& Image() {
    static SimImage image;
    return image;
}

HANDLE OpenBus() {
    Image();
    return CreateFileW(I2C_BUS_DEVICE_NAME, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

std::unique_ptr<I2cBus> OpenDriver() { return Image().Adapter().Open(GENERIC_READ | GENERIC_WRITE, 0); }

// Core calls: each step as the tool makes it, on a handle opened once.
class Core {
public:
    explicit Core(benchmark::State& state) : handle_(OpenBus()) {
        if (handle_ == INVALID_HANDLE_VALUE) state.SkipWithError("cannot open I2C2:");
    }
    ~Core() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    BOOL Address(DWORD address) {
        return DeviceIoControl(handle_, IOCTL_I2C_SET_SLAVE_ADDRESS, &address, sizeof address, nullptr, 0, nullptr, nullptr);
    }
    HANDLE handle_;
};

void CoreOpenClose(benchmark::State& state) {
    for (auto _ : state) {
        HANDLE h = OpenBus();
        if (h == INVALID_HANDLE_VALUE) return state.SkipWithError("cannot open I2C2:");
        CloseHandle(h);
    }
}

void DriverOpenClose(benchmark::State& state) {
    for (auto _ : state) {
        auto bus = OpenDriver();
        if (!bus) return state.SkipWithError("cannot open the image");
    }
}

void CoreAddress(benchmark::State& state) {
    Core core(state);
    for (auto _ : state) benchmark::DoNotOptimize(core.Address(kAddress));
}

void DriverAddress(benchmark::State& state) {
    auto bus = OpenDriver();
    for (auto _ : state) benchmark::DoNotOptimize(bus->SelectAddress(kAddress));
}

void CoreSeek(benchmark::State& state) {
    Core core(state);
    for (auto _ : state) benchmark::DoNotOptimize(SetFilePointer(core.handle_, 0, nullptr, FILE_BEGIN));
}

void CoreWrite(benchmark::State& state) {
    Core core(state);
    core.Address(kAddress);
    DWORD moved = 0;
    for (auto _ : state) {
        SetFilePointer(core.handle_, 0, nullptr, FILE_BEGIN);
        benchmark::DoNotOptimize(WriteFile(core.handle_, kTestData, sizeof kTestData, &moved, nullptr));
    }
}

void DriverWrite(benchmark::State& state) {
    auto bus = OpenDriver();
    for (auto _ : state) benchmark::DoNotOptimize(bus->Write(kAddress, 0, kTestData, sizeof kTestData));
}

// Seek and read six bytes at position 0 of one slave, as the scan does.
void CoreReadFrom(benchmark::State& state, BYTE address) {
    Core core(state);
    core.Address(address);
    BYTE reply[6];
    DWORD moved = 0;
    for (auto _ : state) {
        SetFilePointer(core.handle_, 0, nullptr, FILE_BEGIN);
        benchmark::DoNotOptimize(ReadFile(core.handle_, reply, sizeof reply, &moved, nullptr));
    }
}

void DriverReadFrom(benchmark::State& state, BYTE address) {
    auto bus = OpenDriver();
    BYTE reply[6];
    for (auto _ : state) benchmark::DoNotOptimize(bus->Read(address, 0, reply, sizeof reply));
}

void CoreRead(benchmark::State& state) { CoreReadFrom(state, kAddress); }
void DriverRead(benchmark::State& state) { DriverReadFrom(state, kAddress); }
void CoreReadAbsent(benchmark::State& state) { CoreReadFrom(state, kAbsent); }
void DriverReadAbsent(benchmark::State& state) { DriverReadFrom(state, kAbsent); }

// Names are Step/<step>/<Core|Driver>: scripts/bench.sh pairs them.
BENCHMARK(CoreOpenClose)->Name("Step/OpenClose/Core");
BENCHMARK(DriverOpenClose)->Name("Step/OpenClose/Driver");
BENCHMARK(CoreAddress)->Name("Step/Address/Core");
BENCHMARK(DriverAddress)->Name("Step/Address/Driver");
BENCHMARK(CoreSeek)->Name("Step/Seek/Core");
BENCHMARK(CoreWrite)->Name("Step/SeekWrite2/Core");
BENCHMARK(DriverWrite)->Name("Step/SeekWrite2/Driver");
BENCHMARK(CoreRead)->Name("Step/SeekRead6/Core");
BENCHMARK(DriverRead)->Name("Step/SeekRead6/Driver");
BENCHMARK(CoreReadAbsent)->Name("Step/SeekRead6Absent/Core");
BENCHMARK(DriverReadAbsent)->Name("Step/SeekRead6Absent/Driver");

}  // namespace

BENCHMARK_MAIN();
