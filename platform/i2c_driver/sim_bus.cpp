#include "i2c_driver/sim_bus.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// Makes an erased image under a temporary name and moves it into place
// only if nothing is there yet, so no other open ever sees it half made.
// Returns 0, or the errno of what failed, with what it was doing.
int CreateErasedImage(const std::string& path, const char** step) {
    static std::atomic<unsigned> counter{0};
    const std::string temp = path + ".new-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    *step = "cannot create it";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return errno;
    const std::vector<BYTE> erased(SIM_EEPROM_SIZE, 0xFF);
    const bool written = WriteAll(fd, erased.data(), erased.size(), 0);
    int err = written ? 0 : (errno ? errno : EIO);
    if (close(fd) != 0 && !err) err = errno;
    if (!err && renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0 && errno != EEXIST)
        err = errno;
    unlink(temp.c_str());  // gone already when the rename went through
    return err;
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

SimI2cAdapter::SimI2cAdapter(std::string imagePath, std::shared_ptr<SimImageDisk> disk)
    : m_imagePath(std::move(imagePath)), m_disk(std::move(disk)) {}

std::unique_ptr<I2cBus> SimI2cAdapter::Open(DWORD desiredAccess, DWORD shareMode) {
    const std::string& path = m_imagePath;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return Fail(path, ErrorForOpen(errno), std::strerror(errno));
        const char* step = "";
        if (const int err = CreateErasedImage(path, &step)) {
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
