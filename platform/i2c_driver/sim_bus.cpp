#include "i2c_driver/sim_bus.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/coredll.h"

namespace {

// The driver's debug output: one line per failure, naming the image.
void Report(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "quorvela: I2C2: bus image %s: %s\n", path.c_str(), reason.c_str());
}

std::nullptr_t Fail(const std::string& path, DWORD error, const std::string& reason) {
    Report(path, reason);
    SetLastError(error);
    return nullptr;
}

DWORD ErrorForOpen(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

bool WriteAll(int fd, const BYTE* data, size_t count, off_t offset) {
    while (count > 0) {
        const ssize_t n = pwrite(fd, data, count, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

bool ReadAll(int fd, BYTE* data, size_t count, off_t offset) {
    while (count > 0) {
        const ssize_t n = pread(fd, data, count, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = 0;  // the image shrank under us
            return false;
        }
        data += n;
        count -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The named temporaries, NAME.new-PID-N, that a kill leaves where a new
// image cannot be made unnamed.
constexpr char kTemporaryMark[] = ".new-";

std::string TemporaryPrefix(const std::string& path) {
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? path : path.substr(slash + 1)) + kTemporaryMark;
}

// The PID in a temporary's name after its prefix, or 0 when it is none of ours.
pid_t TemporaryOwner(std::string_view rest) {
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash + 1 == rest.size() ||
        rest.find_first_not_of("0123456789", dash + 1) != std::string_view::npos)
        return 0;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
    return ec == std::errc() && end == rest.data() + dash && pid > 0 ? pid : 0;
}

// Removes the temporaries of processes that are gone; a live one may still
// be making its image.
void RemoveStaleTemporaries(const std::string& path) {
    const std::string prefix = TemporaryPrefix(path);
    DIR* dir = opendir(FolderOf(path).c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix)) continue;
        const pid_t owner = TemporaryOwner(name.substr(prefix.size()));
        if (owner != 0 && kill(owner, 0) != 0 && errno == ESRCH) unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

// Fills a new image as an erased chip and syncs it. Returns 0, or the
// errno of what failed, with what it was doing.
int FillErased(int fd, SimImageDisk& disk, const char** step) {
    disk.Reached(SimImageStep::Opened);
    *step = "cannot fill it";
    const std::vector<BYTE> erased(SIM_EEPROM_SIZE, 0xFF);
    if (!WriteAll(fd, erased.data(), erased.size(), 0)) return errno ? errno : EIO;
    disk.Reached(SimImageStep::Filled);
    *step = "cannot sync it";
    if (const int r = disk.DataSync(fd); r < 0) return -r;
    disk.Reached(SimImageStep::Synced);
    return 0;
}

// A new image in place: its name has to last as its bytes do.
int SyncFolder(const std::string& path, SimImageDisk& disk, const char** step) {
    disk.Reached(SimImageStep::InPlace);
    *step = "cannot sync its folder";
    const int dir = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    const int err = fsync(dir) == 0 ? 0 : errno;
    close(dir);
    return err;
}

// Puts an unnamed file at path, never over a file there: 0, or errno.
int LinkUnnamed(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return errno;
    // No /proc: the descriptor itself, which the kernel may allow only to
    // the privileged.
    return linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// The same under a temporary name, moved into place only if nothing is
// there yet, for file systems without unnamed files.
int CreateNamedImage(const std::string& path, SimImageDisk& disk, const char** step) {
    static std::atomic<unsigned> counter{0};
    const std::string temp = path + kTemporaryMark + std::to_string(getpid()) + "-" + std::to_string(counter++);
    *step = "cannot create it";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return errno;
    int err = FillErased(fd, disk, step);
    if (close(fd) != 0 && !err) err = errno;
    bool placed = false;
    if (!err) {
        *step = "cannot put it in place";
        if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
            placed = true;
        else if (errno != EEXIST)  // an image made meanwhile wins
            err = errno;
    }
    unlink(temp.c_str());  // gone already when the rename went through
    return placed ? SyncFolder(path, disk, step) : err;
}

// Makes an erased image at path so that no other open ever sees it half
// made and a kill at any point leaves nothing behind: an unnamed file,
// filled and synced, gets its name only when complete, and never over an
// image that appeared meanwhile. Where a temporary name must stand in, what
// a kill leaves is removed by the next image made here. Returns 0, or the
// errno of what failed, with what it was doing.
int CreateErasedImage(const std::string& path, SimImageDisk& disk, const char** step) {
    RemoveStaleTemporaries(path);
    *step = "cannot create it";
    const int fd = disk.OpenUnnamed(FolderOf(path));
    if (fd == -EOPNOTSUPP || fd == -EISDIR)  // the file system, or the kernel, has no unnamed files
        return CreateNamedImage(path, disk, step);
    if (fd < 0) return -fd;
    const int err = FillErased(fd, disk, step);
    int linkErr = 0;
    if (!err) {
        *step = "cannot put it in place";
        linkErr = LinkUnnamed(fd, path);
    }
    close(fd);  // an unnamed file goes with it
    if (err) return err;
    if (linkErr == ENOENT) return CreateNamedImage(path, disk, step);  // neither way of naming it works here
    if (linkErr == EEXIST) return 0;                                   // an image made meanwhile wins
    return linkErr ? linkErr : SyncFolder(path, disk, step);
}

class SimBus final : public I2cBus {
public:
    SimBus(int fd, std::string path, std::shared_ptr<SimImageDisk> disk)
        : m_fd(fd), m_path(std::move(path)), m_disk(std::move(disk)) {}
    ~SimBus() override {
        // Not left to the close: a short reference another process takes
        // (a reader of /proc/PID/fd) would keep the image locked.
        flock(m_fd, LOCK_UN);
        close(m_fd);
    }

    BOOL SelectAddress(BYTE) override { return TRUE; }
    bool PositionFits(DWORD position) const override { return position <= SIM_EEPROM_MAX_POSITION; }

    // A page write: the chip's address counter wraps within the 32-byte
    // page, so of a longer block only the last 32 bytes stay.
    BOOL Write(BYTE address, DWORD position, const BYTE* data, DWORD count) override {
        if (!Acknowledged(address, position)) return FALSE;
        DWORD offset = position % SIM_EEPROM_SIZE;
        const DWORD pageStart = offset - offset % SIM_EEPROM_PAGE;
        if (count > SIM_EEPROM_PAGE) {
            const DWORD skipped = count - SIM_EEPROM_PAGE;
            data += skipped;
            offset = pageStart + (offset - pageStart + skipped) % SIM_EEPROM_PAGE;
            count = SIM_EEPROM_PAGE;
        }
        const DWORD first = std::min(count, pageStart + SIM_EEPROM_PAGE - offset);
        if (!WriteAll(m_fd, data, first, offset) || !WriteAll(m_fd, data + first, count - first, pageStart)) {
            Report(m_path, std::string("write failed: ") + std::strerror(errno ? errno : EIO));
            SetLastError(ERROR_WRITE_FAULT);
            return FALSE;
        }
        // On the disk before it counts as written, as a chip's cells are
        // once its write cycle is over.
        if (const int r = count ? m_disk->DataSync(m_fd) : 0; r < 0) {
            Report(m_path, std::string("write failed: cannot sync it: ") + std::strerror(-r));
            SetLastError(ERROR_WRITE_FAULT);
            return FALSE;
        }
        return TRUE;
    }

    // A sequential read: the address counter rolls over at the end of memory.
    BOOL Read(BYTE address, DWORD position, BYTE* data, DWORD count) override {
        if (!Acknowledged(address, position)) return FALSE;
        DWORD offset = position % SIM_EEPROM_SIZE;
        while (count > 0) {
            const DWORD chunk = std::min(count, SIM_EEPROM_SIZE - offset);
            if (!ReadAll(m_fd, data, chunk, offset)) {
                Report(m_path, std::string("read failed: ") +
                                  (errno ? std::strerror(errno) : "the image is shorter than the chip"));
                SetLastError(ERROR_READ_FAULT);
                return FALSE;
            }
            data += chunk;
            count -= chunk;
            offset = 0;
        }
        return TRUE;
    }

private:
    bool Acknowledged(BYTE address, DWORD position) const {
        if (address != SIM_EEPROM_ADDRESS) {
            SetLastError(ERROR_I2C_NO_ACK);
            return false;
        }
        if (!PositionFits(position)) {  // the front checks this; kept for direct callers
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        return true;
    }

    int m_fd;
    std::string m_path;
    std::shared_ptr<SimImageDisk> m_disk;
};

}  // namespace

int SimImageDisk::DataSync(int fd) { return fdatasync(fd) == 0 ? 0 : -errno; }

int SimImageDisk::OpenUnnamed(const std::string& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    return fd < 0 ? -errno : fd;
}

SimI2cAdapter::SimI2cAdapter(std::string imagePath, std::shared_ptr<SimImageDisk> disk)
    : m_imagePath(std::move(imagePath)), m_disk(std::move(disk)) {}

std::unique_ptr<I2cBus> SimI2cAdapter::Open(DWORD desiredAccess, DWORD shareMode) {
    const std::string& path = m_imagePath;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return Fail(path, ErrorForOpen(errno), std::strerror(errno));
        const char* step = "";
        if (const int err = CreateErasedImage(path, *m_disk, &step)) {
            if (err == ENOENT || err == ENOTDIR) return Fail(path, ERROR_PATH_NOT_FOUND, "its folder does not exist");
            return Fail(path, ErrorForOpen(err), std::string(step) + ": " + std::strerror(err));
        }
    } else if (!S_ISREG(st.st_mode)) {
        // Checked before the open too: opening a FIFO or a device node has effects.
        return Fail(path, ERROR_ACCESS_DENIED, "not a regular file");
    }

    const int flags = (desiredAccess & GENERIC_WRITE) ? O_RDWR : O_RDONLY;
    const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        return Fail(path, ErrorForOpen(err), std::string("cannot open it: ") + std::strerror(err));
    }
    auto bus = std::make_unique<SimBus>(fd, path, m_disk);  // closes fd on every way out
    if (fstat(fd, &st) != 0) return Fail(path, ERROR_GEN_FAILURE, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return Fail(path, ERROR_ACCESS_DENIED, "not a regular file");
    // Exclusive for share mode 0, as the device is; held until the bus closes.
    while (flock(fd, (shareMode ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK)
            return Fail(path, ERROR_SHARING_VIOLATION, "in use by another open of the bus (this or another process)");
        return Fail(path, ERROR_GEN_FAILURE, std::string("cannot lock it: ") + std::strerror(errno));
    }
    if (st.st_size != static_cast<off_t>(SIM_EEPROM_SIZE))
        return Fail(path, ERROR_BAD_FORMAT,
                    "is " + std::to_string(st.st_size) + " bytes, not the chip's " + std::to_string(SIM_EEPROM_SIZE) +
                        "; left untouched");
    return bus;
}
