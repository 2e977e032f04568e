// Runs inside the QEMU guest, as root, against a real i2c-dev node: drives
// "I2C2:" through the core calls exactly as the tool's commands do, and
// checks what a real kernel answers.
//
//   quorvela-real-kernel /dev/i2c-N
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "core/coredll.h"
#include "i2c_driver/bus_select.h"
#include "i2c_driver/i2c_bus.h"
#include "i2c_driver/linux/i2c_dev_adapter.h"

namespace {

// Counted over the whole run; it decides the exit code.
int g_failures = 0;

// Prints every check, passed or not, so the guest log shows the full sequence.
void Check(bool ok, const std::string& what) {
    std::printf("guest: %s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok) ++g_failures;
}

std::string Hex(unsigned value) {
    char text[8];
    // Addresses here are below 0x80, giving four characters such as "0x50"; the eight-byte buffer
    // leaves room.
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

// std::set keeps the addresses ascending, space-separated, and "none" stands for an empty set.
std::string List(const std::set<unsigned>& addresses) {
    std::string text;
    for (unsigned a : addresses) text += (text.empty() ? "" : " ") + Hex(a);
    return text.empty() ? "none" : text;
}

// As the tool starts: QUORVELA_BUS names the node, the settings come from
// the environment.
bool UseBus(const char* node, bool guards) {
    // Overwritten on every call, so the install after it reads the setting for this run.
    setenv("QUORVELA_I2C_UNSAFE", guards ? "0" : "1", 1);
    std::string error;
    const bool ok = InstallI2cBusDriverFor(node, &error);
    if (!ok) std::printf("guest: %s\n", error.c_str());
    return ok;
}

HANDLE OpenBus() {
    // Share mode 0 asks for exclusive use of the node for the handle's lifetime.
    return CreateFileW(u"I2C2:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

BOOL SelectAddress(HANDLE bus, DWORD address) {
    // The address goes in as a DWORD input buffer, and there is no output.
    return DeviceIoControl(bus, IOCTL_I2C_SET_SLAVE_ADDRESS, &address, sizeof address, nullptr, 0, nullptr, nullptr);
}

struct ScanResult {
    std::set<unsigned> wrote, read;
    bool addressControlFailed = false;
    // Stays true until any failure comes with a different last error than expected.
    bool errorsAsExpected = true;  // reserved: their guard's error; the rest: no acknowledge
};

// The "Test" command: one open, then at every address the test bytes written
// at position 0 and six bytes read back from there.
ScanResult Scan(bool guards) {
    ScanResult result;
    HANDLE bus = OpenBus();
    // A failed open is reported as a failed address control, so the checks in main catch it.
    if (bus == INVALID_HANDLE_VALUE) {
        result.addressControlFailed = true;
        return result;
    }
    static const BYTE test[2] = {0x36, 0x0B};
    for (DWORD address = 0; address < 128; ++address) {
        if (!SelectAddress(bus, address)) {
            result.addressControlFailed = true;
            break;
        }
        // Under guards a reserved address must fail with the guard's error, and with guards off it
        // must fail like any absent device.
        const DWORD expectedError = guards && IsReservedI2cAddress(static_cast<BYTE>(address))
                                        ? ERROR_I2C_RESERVED_ADDRESS
                                        : ERROR_I2C_NO_ACK;
        DWORD bytes = 0;
        // Seeks back to 0 before each transfer, so both go to position 0 whatever the previous one
        // did to the pointer.
        SetFilePointer(bus, 0, nullptr, FILE_BEGIN);
        if (WriteFile(bus, test, sizeof test, &bytes, nullptr))
            result.wrote.insert(address);
        else if (GetLastError() != expectedError)
            result.errorsAsExpected = false;
        BYTE reply[6] = {};
        SetFilePointer(bus, 0, nullptr, FILE_BEGIN);
        if (ReadFile(bus, reply, sizeof reply, &bytes, nullptr))
            result.read.insert(address);
        else if (GetLastError() != expectedError)
            result.errorsAsExpected = false;
    }
    CloseHandle(bus);
    return result;
}

// One Write or Read command of an item row: open, address, seek, transfer, close.
bool ItemCommand(DWORD position, BYTE* buffer, DWORD count, bool write) {
    HANDLE bus = OpenBus();
    if (bus == INVALID_HANDLE_VALUE) return false;
    DWORD bytes = 0;
    // SetFilePointer returns the new position, so a mismatch means the seek did not land. The
    // address is selected before seeking, as the commands do.
    bool ok = SelectAddress(bus, 0x50) && SetFilePointer(bus, static_cast<LONG>(position), nullptr, FILE_BEGIN) == position;
    if (ok) ok = write ? WriteFile(bus, buffer, count, &bytes, nullptr) : ReadFile(bus, buffer, count, &bytes, nullptr);
    CloseHandle(bus);
    // A transfer counts only if every byte went through.
    return ok && bytes == count;
}

void Item(const char* name, DWORD position, const BYTE* value, DWORD count) {
    BYTE out[16] = {};
    // count must not exceed 16, the size of both buffers.
    std::memcpy(out, value, count);
    Check(ItemCommand(position, out, count, true), std::string(name) + " written at " + std::to_string(position));
    BYTE back[16];
    // Filled with 0xCC so a read that left the buffer untouched cannot match by chance.
    std::memset(back, 0xCC, sizeof back);
    Check(ItemCommand(position, back, count, false) && std::memcmp(back, value, count) == 0,
          std::string(name) + " read back from " + std::to_string(position));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s /dev/i2c-N\n", argv[0]);
        return 2;
    }
    const char* node = argv[1];
    // Line-buffered, so each check reaches the guest console as it happens.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    unsetenv("QUORVELA_I2C_SUBADDRESS");  // the default: two bytes
    Check(UseBus(node, true), "QUORVELA_BUS takes the node");
    ScanResult guarded = Scan(true);
    std::printf("guest: scan with the guards finds %s\n", List(guarded.wrote).c_str());
    Check(!guarded.addressControlFailed, "the address control takes 0 to 127");
    // With guards on, exactly 0x39 and 0x50 must answer, and both writes and reads must agree.
    Check(guarded.wrote == std::set<unsigned>{0x39, 0x50} && guarded.read == guarded.wrote,
          "the guarded scan finds 0x39 and 0x50");
    Check(guarded.errorsAsExpected, "guarded and absent addresses fail with their own last error");

    Check(UseBus(node, false), "QUORVELA_I2C_UNSAFE=1 is taken");
    ScanResult lifted = Scan(false);
    std::printf("guest: scan without the guards finds %s\n", List(lifted.wrote).c_str());
    // Only the writes are compared here. Without guards, 0x00 answers as well.
    Check(lifted.wrote == std::set<unsigned>{0x00, 0x39, 0x50}, "the unguarded scan also reaches the general call");

    Check(UseBus(node, true), "QUORVELA_I2C_UNSAFE=0 is taken");
    // After both scans: their writes at position 0 change bytes 0 and 1.
    const std::uint32_t integer = 0xDEADBEEF;
    const double pi = 3.141592653589793;
    // The values are written as their in-memory bytes, so these asserts pin that layout at compile
    // time.
    static_assert(std::bit_cast<std::uint64_t>(3.141592653589793) == 0x400921FB54442D18);
    static_assert(std::endian::native == std::endian::little);
    const BYTE text[10] = {'b', 'e', 'n', 'c', 'h', '-', '0', '1', 0, 0};
    // The same positions and payloads as the scripted message cases, this time round-tripped
    // through real hardware emulation.
    Item("Integer", 0, reinterpret_cast<const BYTE*>(&integer), 4);
    Item("Double", 1000, reinterpret_cast<const BYTE*>(&pi), 8);
    Item("String", 2000, text, 10);

    // The node is held for the life of a handle, against this process too.
    {
        HANDLE first = OpenBus();
        HANDLE second = OpenBus();
        Check(first != INVALID_HANDLE_VALUE && second == INVALID_HANDLE_VALUE &&
                  GetLastError() == ERROR_SHARING_VIOLATION,
              "a second open of I2C2: is a sharing violation");
        CloseHandle(first);
        I2cDevAdapter adapter(node, {});
        auto a = adapter.Open(GENERIC_READ | GENERIC_WRITE, 0);
        auto b = adapter.Open(GENERIC_READ | GENERIC_WRITE, 0);
        // The same refusal directly through the adapter, shown to come from the kernel's flock
        // rather than from the core's handle table.
        Check(a && !b && GetLastError() == ERROR_SHARING_VIOLATION, "the kernel's lock keeps a second holder out");
    }
    // The kernel keeps a flock while any reference to the open node lives:
    // a close must end it even while another process holds one.
    {
        HANDLE first = OpenBus();
        int release[2] = {-1, -1};
        // The child created by fork shares the open node, so it holds a reference while the parent
        // closes. It is -1 when the open or the pipe failed.
        const pid_t holder = first != INVALID_HANDLE_VALUE && pipe(release) == 0 ? fork() : -1;
        if (holder == 0) {
            // The child drops its write end so the parent's close gives it end of file, and it
            // blocks in read until then.
            close(release[1]);
            char c;
            while (read(release[0], &c, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        if (first != INVALID_HANDLE_VALUE) CloseHandle(first);
        // Succeeds only if the close ended the lock itself, since the child still holds the open
        // file.
        HANDLE again = OpenBus();
        Check(holder > 0 && again != INVALID_HANDLE_VALUE,
              "a close ends the lock while another process holds the node");
        if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
        if (holder > 0) {
            // Closing the write end lets the child see end of file and exit, and waitpid then
            // reaps it.
            close(release[1]);
            close(release[0]);
            waitpid(holder, nullptr, 0);
        }
    }
    {
        // Relies on the guest having no adapter numbered 99.
        I2cDevAdapter missing("/dev/i2c-99", {});
        Check(!missing.Open(GENERIC_READ | GENERIC_WRITE, 0) && GetLastError() == ERROR_FILE_NOT_FOUND,
              "a missing node is told apart");
        I2cDevAdapter notAdapter("/dev/null", {});
        Check(!notAdapter.Open(GENERIC_READ | GENERIC_WRITE, 0) && GetLastError() == ERROR_BAD_DEVICE,
              "a node that is no i2c-dev adapter is told apart");
    }
    std::printf("guest: %d failure(s)\n", g_failures);
    // A nonzero exit tells the host that at least one check failed.
    return g_failures == 0 ? 0 : 1;
}
