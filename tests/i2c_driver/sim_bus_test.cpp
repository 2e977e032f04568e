// The simulated 24C64 and its image file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "bus_fixture.h"
#include "core/stream_driver.h"
#include "i2c_driver/bus_select.h"
#include "i2c_driver/i2c_stream.h"
#include "i2c_driver/sim_bus.h"

namespace {

// The tool's three items: an integer, a double and a ten-byte string.
struct Item {
    DWORD position;
    Bytes data;
};

std::vector<Item> ToolItems() {
    const double d = -1.25e-3;
    Bytes dbl(8);
    std::memcpy(dbl.data(), &d, 8);
    return {{0, {0x78, 0x56, 0x34, 0x12}},
            {1000, dbl},
            {2000, {'q', 'u', 'o', 'r', 'v', 'e', 'l', 'a', 0, 0}}};
}

HANDLE OpenAt50() {
    HANDLE h = OpenBus();
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SelectAddress(h, SIM_EEPROM_ADDRESS));
    return h;
}

TEST_F(SimBusTest, NewImageIsAnErasedChip) {
    HANDLE h = OpenAt50();
    Bytes data(16, 0);
    EXPECT_TRUE(ReadAt(h, 100, data));
    EXPECT_EQ(data, Bytes(16, 0xFF));
    CloseHandle(h);
    EXPECT_EQ(FileBytes(image), Erased());
    EXPECT_EQ(access((image + ".new").c_str(), F_OK), -1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no leftovers
}

TEST_F(SimBusTest, ItemsReadBackAndSurviveReopen) {
    HANDLE h = OpenAt50();
    for (const auto& item : ToolItems()) EXPECT_TRUE(WriteAt(h, item.position, item.data)) << item.position;
    for (const auto& item : ToolItems()) {
        Bytes back(item.data.size());
        EXPECT_TRUE(ReadAt(h, item.position, back));
        EXPECT_EQ(back, item.data) << item.position;
    }
    CloseHandle(h);

    // A new driver on the same image, as after a restart of the tool.
    UnregisterStreamDriver(I2C_BUS_DEVICE_NAME);
    ASSERT_TRUE(InstallI2cBusDriverFor(("sim:" + image).c_str(), nullptr));
    h = OpenAt50();
    for (const auto& item : ToolItems()) {
        Bytes back(item.data.size());
        EXPECT_TRUE(ReadAt(h, item.position, back));
        EXPECT_EQ(back, item.data) << item.position;
    }
    CloseHandle(h);
}

TEST_F(SimBusTest, ImageIsByteNAtOffsetN) {
    HANDLE h = OpenAt50();
    for (const auto& item : ToolItems()) ASSERT_TRUE(WriteAt(h, item.position, item.data));
    // Read with ordinary file I/O while the bus is still open: every TRUE write is in the file.
    Bytes expected = Erased();
    for (const auto& item : ToolItems()) std::copy(item.data.begin(), item.data.end(), expected.begin() + item.position);
    EXPECT_EQ(FileBytes(image), expected);
    CloseHandle(h);
}

// Keeps what the image held at every sync; fails the syncs on request.
class RecordingDisk : public SimImageDisk {
public:
    explicit RecordingDisk(std::string image) : m_image(std::move(image)) {}
    int DataSync(int fd) override {
        synced.push_back(FileBytes(m_image));
        return failWith ? -failWith : SimImageDisk::DataSync(fd);
    }
    std::vector<Bytes> synced;
    int failWith = 0;

private:
    std::string m_image;
};

// A write that says TRUE is on the disk, as a chip's is after its write
// cycle: the image is synced after its bytes are in, before the write returns.
TEST_F(SimBusTest, EveryWriteIsSyncedBeforeItSucceeds) {
    PutFile(image, Erased());
    auto disk = std::make_shared<RecordingDisk>(image);
    RegisterStreamDriver(I2C_BUS_DEVICE_NAME,
                         std::make_shared<I2cStreamDriver>(std::make_shared<SimI2cAdapter>(image, disk)));
    HANDLE h = OpenAt50();
    Bytes expected = Erased();
    auto items = ToolItems();
    items.push_back({30, {1, 2, 3, 4}});  // across a page end: two pieces, one sync after both
    for (const auto& item : items) {
        SCOPED_TRACE(item.position);
        disk->synced.clear();
        EXPECT_TRUE(WriteAt(h, item.position, item.data));
        for (size_t i = 0; i < item.data.size(); ++i)
            expected[item.position - item.position % 32 + (item.position % 32 + i) % 32] = item.data[i];
        ASSERT_EQ(disk->synced.size(), 1u);
        EXPECT_EQ(disk->synced[0], expected);
    }
    disk->synced.clear();
    for (const auto& item : items) {
        Bytes back(item.data.size());
        EXPECT_TRUE(ReadAt(h, item.position, back));
    }
    EXPECT_TRUE(disk->synced.empty()) << "a read syncs nothing";

    disk->failWith = EIO;
    testing::internal::CaptureStderr();
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    const BYTE data[4] = {9, 9, 9, 9};
    DWORD n = 99;
    EXPECT_FALSE(WriteFile(h, data, 4, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
    EXPECT_EQ(n, 0u);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(image), std::string::npos) << said;
    EXPECT_NE(said.find("sync"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    CloseHandle(h);
}

struct EdgeWrite {
    const char* what;
    DWORD position;
    DWORD count;                 // bytes 1, 2, 3, ... are written
    std::vector<DWORD> offsets;  // where byte i of the block ends up
};

TEST_F(SimBusTest, PageWriteWrapsWithinItsPage) {
    const EdgeWrite cases[] = {
        {"inside a page", 1000, 4, {1000, 1001, 1002, 1003}},
        {"across a page end", 30, 4, {30, 31, 0, 1}},
        {"at the end of memory", 0x1FFE, 4, {0x1FFE, 0x1FFF, 0x1FE0, 0x1FE1}},
        {"one whole page", 32, 32, {}},
        {"an aliased position", 0x2000 + 1000, 2, {1000, 1001}},
        {"the highest position", 0xFFFF, 2, {0x1FFF, 0x1FE0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PutFile(image, Erased());
        HANDLE h = OpenAt50();
        Bytes data(c.count);
        for (DWORD i = 0; i < c.count; ++i) data[i] = static_cast<BYTE>(i + 1);
        EXPECT_TRUE(WriteAt(h, c.position, data));
        CloseHandle(h);
        Bytes expected = Erased();
        if (c.offsets.empty())
            std::copy(data.begin(), data.end(), expected.begin() + c.position);
        for (size_t i = 0; i < c.offsets.size(); ++i) expected[c.offsets[i]] = data[i];
        EXPECT_EQ(FileBytes(image), expected);
    }
}

TEST_F(SimBusTest, LongerThanAPageKeepsTheLastPageFull) {
    HANDLE h = OpenAt50();
    Bytes data(70);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i);
    EXPECT_TRUE(WriteAt(h, 64 + 5, data));
    CloseHandle(h);
    // Byte i lands at 64 + (5 + i) % 32; the last of each slot wins.
    Bytes expected = Erased();
    for (size_t i = 0; i < data.size(); ++i) expected[64 + (5 + i) % 32] = data[i];
    EXPECT_EQ(FileBytes(image), expected);
}

TEST_F(SimBusTest, ReadRollsOverAtTheEndOfMemory) {
    Bytes content(SIM_EEPROM_SIZE);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<BYTE>(i * 7 + i / 256);
    PutFile(image, content);
    HANDLE h = OpenAt50();
    Bytes four(4);
    EXPECT_TRUE(ReadAt(h, 0x1FFE, four));
    EXPECT_EQ(four, (Bytes{content[0x1FFE], content[0x1FFF], content[0], content[1]}));
    EXPECT_TRUE(ReadAt(h, 0xFFFF, four));  // aliases 0x1FFF
    EXPECT_EQ(four, (Bytes{content[0x1FFF], content[0], content[1], content[2]}));
    Bytes more(2 * SIM_EEPROM_SIZE + 3);
    EXPECT_TRUE(ReadAt(h, 10, more));
    for (size_t i = 0; i < more.size(); ++i) ASSERT_EQ(more[i], content[(10 + i) % SIM_EEPROM_SIZE]) << i;
    CloseHandle(h);
    EXPECT_EQ(FileBytes(image), content);
}

TEST_F(SimBusTest, SecondOpenOfTheImageInThisProcessIsRefused) {
    // Another device name on the same image: only the image's lock can refuse it.
    RegisterStreamDriver(u"I2C3:", std::make_shared<I2cStreamDriver>(std::make_shared<SimI2cAdapter>(image)));
    HANDLE h = OpenBus();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileW(u"I2C3:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(h);
    HANDLE h3 = CreateFileW(u"I2C3:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h3, INVALID_HANDLE_VALUE);
    CloseHandle(h3);
    UnregisterStreamDriver(u"I2C3:");
}

TEST_F(SimBusTest, AnotherProcessIsLockedOutThenSeesTheWrites) {
    const std::string setting = "sim:" + image;
    HANDLE h = OpenAt50();
    ASSERT_TRUE(WriteAt(h, 1000, Bytes{0xCA, 0xFE}));
    EXPECT_EQ(RunChildRead(setting, 1000, 2), "open-failed " + std::to_string(ERROR_SHARING_VIOLATION));
    CloseHandle(h);
    EXPECT_EQ(RunChildRead(setting, 1000, 2), "read ca fe");
    // And the child's open is gone with it.
    h = OpenBus();
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

// A child process that lives, holding every open file of this one, until
// it goes out of scope.
class LiveChild {
public:
    LiveChild() {
        if (pipe(m_release) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(m_release[1]);
            char c;
            while (read(m_release[0], &c, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        close(m_release[0]);
    }
    ~LiveChild() {
        close(m_release[1]);
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
    }
    LiveChild(const LiveChild&) = delete;
    LiveChild& operator=(const LiveChild&) = delete;
    pid_t Pid() const { return m_pid; }

private:
    int m_release[2] = {-1, -1};
    pid_t m_pid = -1;
};

// The kernel drops a flock only with the last reference to the open file,
// and other processes take short ones (a reader of /proc/PID/fd does): the
// close must end the lock itself, or the next open is refused for nothing.
TEST_F(SimBusTest, CloseEndsTheLockWhileAnotherReferenceLives) {
    HANDLE h = OpenAt50();
    const LiveChild holder;
    ASSERT_GT(holder.Pid(), 0);
    CloseHandle(h);
    h = OpenBus();
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << "last error " << GetLastError();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

struct BadImage {
    const char* what;
    void (*make)(const std::string& dir, const std::string& image);
    std::string relativeImage;  // the image path under the test folder
    DWORD error;
};

// The contents of a regular file; nothing for anything else (a FIFO would block).
Bytes RegularFileBytes(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? FileBytes(path) : Bytes{};
}

void WriteSized(const std::string& image, size_t size) {
    Bytes content(size);
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<BYTE>(i ^ 0x5A);
    PutFile(image, content);
}

TEST(SimBusImage, BadImagesFailAtOpenAndAreLeftAlone) {
    const BadImage cases[] = {
        {"missing folder", [](const std::string&, const std::string&) {}, "none/eeprom.bin", ERROR_PATH_NOT_FOUND},
        {"a file as folder", [](const std::string& d, const std::string&) { WriteSized(d + "/file", 3); },
         "file/eeprom.bin", ERROR_PATH_NOT_FOUND},
        {"empty", [](const std::string&, const std::string& i) { WriteSized(i, 0); }, "eeprom.bin", ERROR_BAD_FORMAT},
        {"one byte short", [](const std::string&, const std::string& i) { WriteSized(i, 8191); }, "eeprom.bin",
         ERROR_BAD_FORMAT},
        {"one byte long", [](const std::string&, const std::string& i) { WriteSized(i, 8193); }, "eeprom.bin",
         ERROR_BAD_FORMAT},
        {"a 24C128 image", [](const std::string&, const std::string& i) { WriteSized(i, 16384); }, "eeprom.bin",
         ERROR_BAD_FORMAT},
        {"a directory", [](const std::string&, const std::string& i) { mkdir(i.c_str(), 0700); }, "eeprom.bin",
         ERROR_ACCESS_DENIED},
        {"a FIFO", [](const std::string&, const std::string& i) { mkfifo(i.c_str(), 0600); }, "eeprom.bin",
         ERROR_ACCESS_DENIED},
        {"a link to a device node", [](const std::string&, const std::string& i) { symlink("/dev/null", i.c_str()); },
         "eeprom.bin", ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string image = dir / c.relativeImage;
        c.make(dir.Path(), image);
        const Bytes before = RegularFileBytes(image);
        SimI2cAdapter adapter(image);
        testing::internal::CaptureStderr();
        EXPECT_EQ(adapter.Open(GENERIC_READ | GENERIC_WRITE, 0), nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(said.rfind("i2c_driver_tests: I2C2: bus image " + image + ": ", 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(RegularFileBytes(image), before);
        EXPECT_EQ(access((dir / "none").c_str(), F_OK), -1);  // a missing folder is not made
    }
}

constexpr uid_t kNobody = 65534;
constexpr uid_t kThirdUser = 65533;  // neither the user nor a folder's owner

// Runs body as the unprivileged user nobody when this is root (else as this
// user), in a child whose standard error is returned in *said. Its exit
// code, or one of the two below.
constexpr int kCannotDrop = 77, kCannotReach = 78;
int AsNobody(const std::string& folder, const std::function<int()>& body, std::string* said) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(kCannotDrop);
        if (access(folder.c_str(), X_OK) != 0) _exit(kCannotReach);
        _exit(body());
    }
    close(out[1]);
    if (child < 0) return -1;
    int status = 0;
    *said = DrainAndReap(out[0], child, &status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#define SKIP_UNLESS_RAN(code, folder)                                                              \
    do {                                                                                           \
        if ((code) == kCannotDrop) GTEST_SKIP() << "cannot drop to an unprivileged user here";     \
        if ((code) == kCannotReach) GTEST_SKIP() << "the unprivileged user cannot reach " << folder; \
    } while (0)

// The child's open of the image: 0 when it opened, 1 when refused; the last
// error on standard error.
int OpenInChild(const std::string& image) {
    SimI2cAdapter adapter(image);
    auto bus = adapter.Open(GENERIC_READ | GENERIC_WRITE, 0);
    std::fprintf(stderr, "last error %u\n", static_cast<unsigned>(GetLastError()));
    if (!bus) return 1;
    const BYTE written = 0x42;
    return bus->Write(SIM_EEPROM_ADDRESS, 0, &written, 1) ? 0 : 2;
}

// Root reads every file, so as root the case runs in a child that has
// dropped to the unprivileged user nobody, in a folder that user can reach.
TEST(SimBusImage, UnreadableImageIsRefused) {
    const bool root = geteuid() == 0;
    TempDir dir(root ? "/tmp" : "");
    const std::string image = dir / "eeprom.bin";
    WriteSized(image, SIM_EEPROM_SIZE);
    ASSERT_EQ(chmod(image.c_str(), 0), 0);
    if (root) {
        ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
        ASSERT_EQ(chown(image.c_str(), kNobody, kNobody), 0);
    }
    std::string said;
    const int code = AsNobody(dir.Path(), [&] { return OpenInChild(image); }, &said);
    SKIP_UNLESS_RAN(code, dir.Path());
    EXPECT_EQ(code, 1) << "the open went through: " << said;
    EXPECT_NE(said.find(image), std::string::npos) << said;
    EXPECT_NE(said.find("last error " + std::to_string(ERROR_ACCESS_DENIED) + "\n"), std::string::npos) << said;
}

// ---- The image is the user's own --------------------------------------------

// Made by root in a shared sticky folder like /tmp (owned by root, mode
// 01777), for the user nobody, whose own files live in its folder "mine".
struct Shared {
    std::string dir;
    std::string Mine(const std::string& name) const { return dir + "/mine/" + name; }
    std::string At(const std::string& name) const { return dir + "/" + name; }
};

void Link(const std::string& target, const std::string& at, uid_t owner) {
    ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
    ASSERT_EQ(lchown(at.c_str(), owner, owner), 0) << at;
}

void File(const std::string& at, uid_t owner, mode_t mode) {
    WriteSized(at, SIM_EEPROM_SIZE);
    ASSERT_EQ(chown(at.c_str(), owner, owner), 0) << at;
    ASSERT_EQ(chmod(at.c_str(), mode), 0) << at;
}

struct OwnerCase {
    const char* what;
    void (*make)(const Shared&);
    const char* image;     // under the shared folder
    bool opens;            // else refused with this error, naming the image and...
    DWORD error;
    const char* mentions;  // ...this (with the shared folder for $)
    const char* missing;   // a file that must not be made, if any
};

TEST(SimBusImage, OnlyAnImageOfTheUsersOwnIsUsed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
    const OwnerCase cases[] = {
        {"another user's link to the user's file",
         [](const Shared& s) { Link(s.Mine("data.bin"), s.At("board.bin"), 0); }, "board.bin", false,
         ERROR_ACCESS_DENIED, "is a symbolic link of user root (uid 0), not of this user", nullptr},
        {"another user's dangling link",
         [](const Shared& s) { Link(s.Mine("new.bin"), s.At("board.bin"), 0); }, "board.bin", false,
         ERROR_ACCESS_DENIED, "is a symbolic link of user root (uid 0)", "mine/new.bin"},
        {"another user's file, open to all", [](const Shared& s) { File(s.At("board.bin"), 0, 0666); }, "board.bin",
         false, ERROR_ACCESS_DENIED, "belongs to user root (uid 0), not to this user", nullptr},
        {"the user's own link to the user's file",
         [](const Shared& s) { Link(s.Mine("data.bin"), s.At("board.bin"), kNobody); }, "board.bin", true, 0, "",
         nullptr},
        {"the user's own dangling link",
         [](const Shared& s) { Link(s.Mine("new.bin"), s.At("board.bin"), kNobody); }, "board.bin", false,
         ERROR_PATH_NOT_FOUND, "a symbolic link to a missing file", "mine/new.bin"},
        {"the user's own link to another user's link",
         [](const Shared& s) {
             Link(s.Mine("data.bin"), s.At("theirs.bin"), 0);
             Link(s.At("theirs.bin"), s.At("board.bin"), kNobody);
         },
         "board.bin", false, ERROR_ACCESS_DENIED, "goes through the symbolic link $/theirs.bin of user root", nullptr},
        {"the user's own link to another user's file",
         [](const Shared& s) {
             File(s.At("theirs.bin"), 0, 0666);
             Link(s.At("theirs.bin"), s.At("board.bin"), kNobody);
         },
         "board.bin", false, ERROR_ACCESS_DENIED, "belongs to user root (uid 0)", nullptr},
        {"a folder link another user planted in the shared folder",
         [](const Shared& s) { Link(s.Mine(""), s.At("sub"), kThirdUser); }, "sub/data.bin", false,
         ERROR_ACCESS_DENIED, "goes through the symbolic link $/sub of uid 65533", nullptr},
        {"a folder link of the shared folder's owner",
         [](const Shared& s) { Link(s.Mine(""), s.At("sub"), 0); }, "sub/data.bin", true, 0, "", nullptr},
        {"a folder link of another user in a folder not shared",
         [](const Shared& s) {
             ASSERT_EQ(mkdir(s.At("plain").c_str(), 0755), 0);
             Link(s.Mine(""), s.At("plain/sub"), kThirdUser);
         },
         "plain/sub/data.bin", true, 0, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir("/tmp");
        ASSERT_EQ(chmod(dir.Path().c_str(), 01777), 0);
        const Shared shared{dir.Path()};
        ASSERT_EQ(mkdir(shared.Mine("").c_str(), 0700), 0);
        ASSERT_EQ(chown(shared.Mine("").c_str(), kNobody, kNobody), 0);
        File(shared.Mine("data.bin"), kNobody, 0600);
        c.make(shared);
        // Every file there as it was, to be compared after the open.
        std::map<std::string, Bytes> before;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path()))
            if (e.is_regular_file() && !e.is_symlink()) before[e.path().string()] = FileBytes(e.path().string());

        const std::string image = shared.At(c.image);
        std::string said;
        const int code = AsNobody(dir.Path(), [&] { return OpenInChild(image); }, &said);
        SKIP_UNLESS_RAN(code, dir.Path());
        if (c.opens) {
            EXPECT_EQ(code, 0) << said;
            EXPECT_EQ(FileBytes(shared.Mine("data.bin"))[0], 0x42);
            continue;
        }
        EXPECT_EQ(code, 1) << said;
        EXPECT_NE(said.find("last error " + std::to_string(c.error) + "\n"), std::string::npos) << said;
        EXPECT_NE(said.find("bus image " + image + ": "), std::string::npos) << said;
        std::string mentions = c.mentions;
        if (const size_t at = mentions.find('$'); at != std::string::npos) mentions.replace(at, 1, dir.Path());
        EXPECT_NE(said.find(mentions), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;  // the refusal and the last error
        for (const auto& [path, bytes] : before) EXPECT_EQ(FileBytes(path), bytes) << path;
        if (c.missing) {
            EXPECT_NE(access(shared.At(c.missing).c_str(), F_OK), 0) << c.missing;
        }
    }
}

TEST(SimBusImage, LockedImageNamesTheCause) {
    TempDir dir;
    const std::string image = dir / "eeprom.bin";
    SimI2cAdapter first(image), second(image);
    auto bus = first.Open(GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_NE(bus, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(second.Open(GENERIC_READ | GENERIC_WRITE, 0), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(image), std::string::npos);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    bus.reset();
    EXPECT_NE(second.Open(GENERIC_READ | GENERIC_WRITE, 0), nullptr);
}

// ---- Making a new image -----------------------------------------------------

std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// The ways a new image can be made here.
enum class Way {
    Unnamed,                  // an unnamed file, named when complete
    Named,                    // no unnamed files: under a temporary name
    NamedOnAnOlderKernel,     // the same, where the kernel answers EISDIR
    UnnamedThatCannotBeNamed  // unnamed, but neither way of naming it works
};

const char* WayName(Way way) {
    switch (way) {
    case Way::Unnamed: return "unnamed";
    case Way::Named: return "named";
    case Way::NamedOnAnOlderKernel: return "named on an older kernel";
    case Way::UnnamedThatCannotBeNamed: return "unnamed that cannot be named";
    }
    return "?";
}

constexpr Way kWays[] = {Way::Unnamed, Way::Named, Way::NamedOnAnOlderKernel, Way::UnnamedThatCannotBeNamed};

const char* StepName(SimImageStep step) {
    switch (step) {
    case SimImageStep::Opened: return "opened";
    case SimImageStep::Filled: return "filled";
    case SimImageStep::Synced: return "synced";
    case SimImageStep::InPlace: return "in place";
    }
    return "?";
}

// Makes new images one way, and does something at one step; records the
// folder syncs, with what stood in the folder then, and fails them on request.
class StepDisk : public SimImageDisk {
public:
    StepDisk(Way way, SimImageStep at, std::function<void()> action)
        : m_way(way), m_at(at), m_action(std::move(action)) {}
    int OpenUnnamed(int folder) override {
        switch (m_way) {
        case Way::Unnamed:
            break;
        case Way::Named:
            return -EOPNOTSUPP;
        case Way::NamedOnAnOlderKernel:
            return -EISDIR;
        case Way::UnnamedThatCannotBeNamed: {
            // A file that was named once and no longer is: the kernel links it nowhere.
            const int fd = openat(folder, "gone", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            unlinkat(folder, "gone", 0);
            return fd < 0 ? -errno : fd;
        }
        }
        return SimImageDisk::OpenUnnamed(folder);
    }
    int SyncFolder(int folder) override {
        struct stat st {};
        folderSyncs.push_back(fstatat(folder, "eeprom.bin", &st, 0) == 0 && st.st_size == SIM_EEPROM_SIZE);
        return failFolderSync ? -failFolderSync : SimImageDisk::SyncFolder(folder);
    }
    void Reached(SimImageStep step) override {
        reached.push_back(step);
        if (step == m_at && m_action) m_action();
    }
    std::vector<SimImageStep> reached;
    std::vector<bool> folderSyncs;  // whether the image stood complete in the folder at each
    int failFolderSync = 0;

private:
    Way m_way;
    SimImageStep m_at;
    std::function<void()> m_action;
};

constexpr SimImageStep kSteps[] = {SimImageStep::Opened, SimImageStep::Filled, SimImageStep::Synced,
                                   SimImageStep::InPlace};

// Killed at any step, the making of an image leaves the complete image or
// nothing; where it had to use a temporary name, the next image made there
// the next image made so there removes what the killed process left.
TEST(SimBusImage, AKillWhileMakingTheImageLeavesNoHalfMadeFile) {
    for (Way way : {Way::Unnamed, Way::Named, Way::NamedOnAnOlderKernel}) {
        for (SimImageStep step : kSteps) {
            SCOPED_TRACE(testing::Message() << WayName(way) << ", killed when " << StepName(step));
            TempDir dir;
            const std::string image = dir / "eeprom.bin";
            const pid_t child = fork();
            if (child == 0) {
                auto disk = std::make_shared<StepDisk>(way, step, [] { raise(SIGKILL); });
                SimI2cAdapter(image, disk).Open(GENERIC_READ | GENERIC_WRITE, 0);
                _exit(3);  // the step was never reached
            }
            ASSERT_GT(child, 0);
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

            const std::set<std::string> left = Entries(dir.Path());
            if (step == SimImageStep::InPlace) {
                EXPECT_EQ(left, std::set<std::string>{"eeprom.bin"});
                EXPECT_EQ(FileBytes(image), Erased());
            } else if (way == Way::Unnamed) {
                EXPECT_TRUE(left.empty()) << *left.begin();
            } else {
                ASSERT_EQ(left.size(), 1u);
                EXPECT_EQ(left.begin()->rfind(".eeprom.bin.quorvela-new-" + std::to_string(child) + "-", 0), 0u)
                    << *left.begin();
            }
            SimI2cAdapter next(image, std::make_shared<StepDisk>(way, step, nullptr));
            EXPECT_NE(next.Open(GENERIC_READ | GENERIC_WRITE, 0), nullptr);
            EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"eeprom.bin"});
            EXPECT_EQ(FileBytes(image), Erased());
        }
    }
}

// Another process's image made while this one made its own is the one
// opened, and not replaced.
TEST(SimBusImage, AnImageThatAppearsMeanwhileWins) {
    for (Way way : {Way::Unnamed, Way::Named, Way::NamedOnAnOlderKernel}) {
        SCOPED_TRACE(WayName(way));
        TempDir dir;
        const std::string image = dir / "eeprom.bin";
        const Bytes theirs(SIM_EEPROM_SIZE, 0x11);
        auto disk = std::make_shared<StepDisk>(way, SimImageStep::Synced, [&] { PutFile(image, theirs); });
        SimI2cAdapter adapter(image, disk);
        auto bus = adapter.Open(GENERIC_READ | GENERIC_WRITE, 0);
        ASSERT_NE(bus, nullptr);
        BYTE back[2] = {};
        EXPECT_TRUE(bus->Read(SIM_EEPROM_ADDRESS, 0, back, 2));
        EXPECT_EQ(Bytes(back, back + 2), Bytes(2, 0x11));
        EXPECT_EQ(FileBytes(image), theirs);
        EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"eeprom.bin"});
        EXPECT_EQ(disk->reached,
                  (std::vector<SimImageStep>{SimImageStep::Opened, SimImageStep::Filled, SimImageStep::Synced}));
    }
}

// What appears meanwhile is opened only when it is a regular file: a link
// put there while the image was being made is not followed.
TEST(SimBusImage, ALinkThatAppearsMeanwhileIsNotFollowed) {
    for (Way way : {Way::Unnamed, Way::Named}) {
        SCOPED_TRACE(WayName(way));
        TempDir dir;
        const std::string image = dir / "eeprom.bin", other = dir / "other.bin";
        WriteSized(other, SIM_EEPROM_SIZE);
        const Bytes before = FileBytes(other);
        auto disk = std::make_shared<StepDisk>(way, SimImageStep::Synced,
                                               [&] { ASSERT_EQ(symlink(other.c_str(), image.c_str()), 0); });
        SimI2cAdapter adapter(image, disk);
        testing::internal::CaptureStderr();
        EXPECT_EQ(adapter.Open(GENERIC_READ | GENERIC_WRITE, 0), nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(image), std::string::npos) << said;
        EXPECT_EQ(FileBytes(other), before);
    }
}

TEST(SimBusImage, AnUnnamedFileThatCannotBeNamedGivesWayToATemporaryName) {
    TempDir dir;
    const std::string image = dir / "eeprom.bin";
    auto disk = std::make_shared<StepDisk>(Way::UnnamedThatCannotBeNamed, SimImageStep::InPlace, nullptr);
    SimI2cAdapter adapter(image, disk);
    EXPECT_NE(adapter.Open(GENERIC_READ | GENERIC_WRITE, 0), nullptr) << GetLastError();
    EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"eeprom.bin"});
    EXPECT_EQ(FileBytes(image), Erased());
    EXPECT_EQ(disk->reached.back(), SimImageStep::InPlace);
}

// The new image's name has to last: the folder is synced once the image
// stands complete in it, and a failed sync fails the open.
TEST(SimBusImage, TheFolderIsSyncedOnceTheNewImageStandsInIt) {
    for (Way way : kWays) {
        for (int failure : {0, EIO}) {
            SCOPED_TRACE(testing::Message() << WayName(way) << (failure ? ", the sync fails" : ""));
            TempDir dir;
            auto disk = std::make_shared<StepDisk>(way, SimImageStep::InPlace, nullptr);
            disk->failFolderSync = failure;
            SimI2cAdapter adapter(dir / "eeprom.bin", disk);
            testing::internal::CaptureStderr();
            const bool opened = adapter.Open(GENERIC_READ | GENERIC_WRITE, 0) != nullptr;
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(disk->folderSyncs, std::vector<bool>{true});
            EXPECT_EQ(opened, failure == 0) << said;
            if (failure) {
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
                EXPECT_NE(said.find("cannot sync its folder"), std::string::npos) << said;
            }
        }
    }
}

// New images are the user's alone whatever the umask; images already there
// keep their mode.
TEST(SimBusImage, NewImagesHaveMode0600AndOldOnesKeepTheirs) {
    for (Way way : kWays) {
        for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
            SCOPED_TRACE(testing::Message() << WayName(way) << ", umask 0" << std::oct << mask);
            TempDir dir;
            const mode_t before = umask(mask);
            SimI2cAdapter adapter(dir / "eeprom.bin", std::make_shared<StepDisk>(way, SimImageStep::InPlace, nullptr));
            const bool opened = adapter.Open(GENERIC_READ | GENERIC_WRITE, 0) != nullptr;
            umask(before);
            EXPECT_TRUE(opened) << GetLastError();
            struct stat st {};
            ASSERT_EQ(stat((dir / "eeprom.bin").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        }
    }
    TempDir dir;
    const std::string image = dir / "eeprom.bin";
    PutFile(image, Erased());
    ASSERT_EQ(chmod(image.c_str(), 0664), 0);
    SimI2cAdapter adapter(image);
    auto bus = adapter.Open(GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_NE(bus, nullptr);
    const BYTE one = 1;
    EXPECT_TRUE(bus->Write(SIM_EEPROM_ADDRESS, 0, &one, 1));
    struct stat st {};
    ASSERT_EQ(stat(image.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// Making an image the named way removes only what a killed maker left:
// a temporary of the exact form, a regular file of the user's own no larger
// than an image, whose process is gone. User files are never touched.
TEST(SimBusImage, ANewImageRemovesOnlyTheTemporariesOfGoneProcesses) {
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const LiveChild live;
    ASSERT_GT(live.Pid(), 0);
    const std::string g = std::to_string(gone), me = std::to_string(getpid());
    const std::string mark = ".eeprom.bin.quorvela-new-";
    const std::string removed[] = {mark + g + "-0", mark + g + "-17"};
    const std::string kept[] = {
        mark + std::to_string(live.Pid()) + "-0",  // a live process may still be making it
        mark + me + "-0",                    // as may this one; its own next name is taken instead
        mark + g,           mark + g + "-",      mark + g + "-1x",  mark + "0" + g + "-0", mark + g + "-01",
        mark + "0-0",       mark + "-" + g + "-0", mark + "+" + g + "-0", mark + "x-0", mark + g + "-0 ",
        ".other.bin.quorvela-new-" + g + "-0",  // another image's
        // user files of the shape the tool once used
        "eeprom.bin.new-" + g + "-0", "eeprom.bin.new-2024-06", "eeprom.bin.new-20240601-1",
    };
    TempDir dir;
    for (const auto& name : removed) PutFile(dir / name, Bytes{1});
    for (const auto& name : kept) PutFile(dir / name, Bytes{1});
    // Of the exact form, but not what the tool makes.
    const std::string larger = mark + g + "-1", folder = mark + g + "-2", link = mark + g + "-3",
                      theirs = mark + g + "-4";
    WriteSized(dir / larger, SIM_EEPROM_SIZE + 1);
    ASSERT_EQ(mkdir((dir / folder).c_str(), 0700), 0);
    ASSERT_EQ(symlink((dir / kept[0]).c_str(), (dir / link).c_str()), 0);
    std::set<std::string> expected(std::begin(kept), std::end(kept));
    expected.insert({larger, folder, link, "eeprom.bin"});
    if (geteuid() == 0) {  // only root can give a file to another user
        PutFile(dir / theirs, Bytes{1});
        ASSERT_EQ(chown((dir / theirs).c_str(), 65534, 65534), 0);
        expected.insert(theirs);
    }
    SimI2cAdapter adapter(dir / "eeprom.bin", std::make_shared<StepDisk>(Way::Named, SimImageStep::InPlace, nullptr));
    EXPECT_NE(adapter.Open(GENERIC_READ | GENERIC_WRITE, 0), nullptr);
    EXPECT_EQ(Entries(dir.Path()), expected);
    for (const auto& name : kept) EXPECT_EQ(FileBytes(dir / name), Bytes{1}) << name;
}

// A program the tool starts must not inherit the image: its copy would
// hold the lock on after the bus closes.
TEST(SimBusImage, ImageIsNotHandedToStartedPrograms) {
    TempDir dir;
    const std::string image = dir / "eeprom.bin";
    SimI2cAdapter adapter(image);
    auto bus = adapter.Open(GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_NE(bus, nullptr);
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec) != image) continue;
        ++found;
        const int fd = std::stoi(entry.path().filename().string());
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    }
    EXPECT_EQ(found, 1);
}

TEST(SimBusImage, ZeroLengthTransfersTouchNothing) {
    TempDir dir;
    SimI2cAdapter adapter(dir / "eeprom.bin");
    auto bus = adapter.Open(GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_NE(bus, nullptr);
    EXPECT_TRUE(bus->Write(SIM_EEPROM_ADDRESS, 31, nullptr, 0));
    EXPECT_FALSE(bus->Write(0x51, 31, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_I2C_NO_ACK);
    EXPECT_EQ(FileBytes(dir / "eeprom.bin"), Erased());
}

}  // namespace
