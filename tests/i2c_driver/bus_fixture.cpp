/*
 * Provides the driver tests' shared tools: a temporary folder that removes itself, thin wrappers
 * that open the bus, select an address and move a block at a position, whole-file reads and writes
 * for checking images, and a child run of this same binary that does one read. RunChildRead execs
 * the binary with --bus-child, main passes those arguments to ChildMain, and ChildMain prints a
 * one-line answer that the parent collects through a pipe with DrainAndReap. SimBusTest installs
 * the simulated bus on an image path in its folder before each test and unregisters it after.
 */
#include "bus_fixture.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/stream_driver.h"
#include "i2c_driver/bus_select.h"
#include "i2c_driver/sim_bus.h"

TempDir::TempDir(const std::string& base) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, so with no base and TMPDIR empty the pattern is
    // /tmp/i2c_driver_test.XXXXXX; mkdtemp replaces the X's in the string's own buffer.
    std::string pattern = (!base.empty() ? base : std::string(tmp && *tmp ? tmp : "/tmp")) + "/i2c_driver_test.XXXXXX";
    // The failure is recorded for the test, but the object is still built, holding the unreplaced
    // pattern.
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Give back what a test made unreadable, so it can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    // The error_code overloads keep the destructor from throwing when the folder is missing or
    // only partly removable.
    std::filesystem::remove_all(m_path, ec);
}

HANDLE OpenBus() {
    return CreateFileW(I2C_BUS_DEVICE_NAME, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

BOOL SelectAddress(HANDLE h, DWORD address) {
    return DeviceIoControl(h, 0x220800, &address, sizeof address, nullptr, 0, nullptr, nullptr);
}

BOOL WriteAt(HANDLE h, DWORD position, const Bytes& data) {
    SetFilePointer(h, static_cast<LONG>(position), nullptr, FILE_BEGIN);
    DWORD n = 0xDEAD;
    const BOOL ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr);
    // A TRUE from WriteFile is not enough: writing 3 of 4 bytes still returns FALSE.
    return ok && n == data.size();
}

BOOL ReadAt(HANDLE h, DWORD position, Bytes& data) {
    SetFilePointer(h, static_cast<LONG>(position), nullptr, FILE_BEGIN);
    DWORD n = 0xDEAD;
    const BOOL ok = ReadFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr);
    return ok && n == data.size();
}

// A missing or unopenable file gives an empty vector.
Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates any existing file, so afterwards it holds exactly data.
void PutFile(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes Erased() { return Bytes(SIM_EEPROM_SIZE, 0xFF); }

std::string DrainAndReap(int fd, pid_t child, int* status) {
    std::string said;
    char buf[256];
    // End of file comes only once every write end is closed; draining before waitpid keeps a child
    // that writes more than the pipe holds from blocking while the parent waits.
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    close(fd);
    *status = 0;
    waitpid(child, status, 0);
    return said;
}

std::string RunChildRead(const std::string& busSetting, DWORD position, DWORD count) {
    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    const std::string pos = std::to_string(position), cnt = std::to_string(count);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        // After the program name come --bus-child, the setting, the position and the count: five
        // entries, the number ChildMain requires.
        execl("/proc/self/exe", "i2c_driver_tests", "--bus-child", busSetting.c_str(), pos.c_str(), cnt.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl fails; the parent then reports exit 127 as a dead child.
        _exit(127);
    }
    // Without this close the parent keeps a write end open and DrainAndReap never sees end of
    // file.
    close(out[1]);
    int status = 0;
    std::string answer = DrainAndReap(out[0], pid, &status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child died: " + std::to_string(status) + " " + answer;
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
}

int ChildMain(int argc, char** argv) {
    // Exit 2 shows up in the parent as a dead child.
    if (argc != 5) return 2;
    std::string error;
    if (!InstallI2cBusDriverFor(argv[2], &error)) {
        std::printf("install-failed %s\n", error.c_str());
        // Refusals exit 0 with a line of text, so the parent can tell a refused step from a crash.
        return 0;
    }
    HANDLE h = OpenBus();
    if (h == INVALID_HANDLE_VALUE) {
        std::printf("open-failed %u\n", GetLastError());
        return 0;
    }
    // The count sizes the buffer the read must fill completely.
    Bytes data(std::strtoul(argv[4], nullptr, 10));
    if (!SelectAddress(h, SIM_EEPROM_ADDRESS) ||
        !ReadAt(h, static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)), data)) {
        std::printf("read-failed %u\n", GetLastError());
    } else {
        std::printf("read");
        // Two lowercase hex digits per byte, so 0xCA, 0xFE print as "read ca fe".
        for (BYTE b : data) std::printf(" %02x", b);
        std::printf("\n");
    }
    CloseHandle(h);
    return 0;
}

void SimBusTest::SetUp() {
    image = dir / "eeprom.bin";
    std::string error;
    // A failed install stops the test before its body runs.
    ASSERT_TRUE(InstallI2cBusDriverFor(("sim:" + image).c_str(), &error)) << error;
}

// Frees the device name for the next test's install.
void SimBusTest::TearDown() { UnregisterStreamDriver(I2C_BUS_DEVICE_NAME); }
