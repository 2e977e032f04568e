#include "i2c_driver/sim_bus.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/coredll.h"
#include "core/process_name.h"

namespace {

// The driver's debug output: one line per failure, naming the image.
void Report(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "%s: I2C2: bus image %s: %s\n", ProcessName(), path.c_str(), reason.c_str());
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

// A descriptor closed with its owner.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (m_fd >= 0) close(m_fd);
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~Fd() {
        if (m_fd >= 0) close(m_fd);
    }
    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

std::string Whose(uid_t uid) {
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return "user " + std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
    return "uid " + std::to_string(uid);
}

// Where the image stands once the links on the way are followed: its
// folder, held open so that no name on the way can change under us, and its
// name there.
struct ImagePlace {
    Fd folder;
    std::string name;
    bool behindLink = false;  // the image's own name is a symbolic link
    bool exists = false;      // something stands under the name, as st, seen on the walk
    struct stat st {};
};

struct Refusal {
    DWORD error;
    std::string reason;
};

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        const size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// The kernel's protected-symlink rule: in a sticky folder that every user
// may write, such as /tmp, a link is followed only when it is the user's own
// or the folder owner's, since anyone else could have planted it.
bool MayFollow(int folder, const struct stat& link) {
    struct stat st {};
    if (fstat(folder, &st) != 0) return false;
    const bool shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
    return !shared || link.st_uid == geteuid() || link.st_uid == st.st_uid;
}

std::optional<Refusal> Found(Fd folder, const std::string& name, bool behindLink, const struct stat* st,
                             ImagePlace* place) {
    *place = ImagePlace{std::move(folder), name, behindLink};
    if (st != nullptr) {
        place->exists = true;
        place->st = *st;
    }
    return std::nullopt;
}

// Walks path one name at a time from an open folder, as the kernel would,
// and applies the rules above to every symbolic link met. The image's own
// name is followed only when the link is the user's own.
std::optional<Refusal> FindImage(const std::string& path, ImagePlace* place) {
    constexpr int kMaxLinks = 40;  // as many as the kernel follows
    const bool absolute = path.starts_with('/');
    Fd folder(open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return Refusal{ErrorForOpen(errno), std::strerror(errno)};
    std::string shown = absolute ? "" : ".";  // the folder's path, for messages
    std::vector<std::string> todo = Components(path);
    std::reverse(todo.begin(), todo.end());
    if (todo.empty()) return Refusal{ERROR_ACCESS_DENIED, "not a regular file"};
    bool behindLink = false;
    for (int links = 0;;) {  // each way out of the walk is at the last name
        const std::string name = std::move(todo.back());
        todo.pop_back();
        const bool last = todo.empty();
        if (name == "." && !last) continue;
        struct stat st {};
        if (fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) return Found(std::move(folder), name, behindLink, nullptr, place);
            if (errno == ENOENT || errno == ENOTDIR) return Refusal{ERROR_PATH_NOT_FOUND, "its folder does not exist"};
            return Refusal{ErrorForOpen(errno), std::strerror(errno)};
        }
        const std::string here = shown + "/" + name;
        if (S_ISLNK(st.st_mode)) {
            if (last ? st.st_uid != geteuid() : !MayFollow(folder.Get(), st)) {
                const std::string which =
                    last && !behindLink ? "is a symbolic link" : "goes through the symbolic link " + here;
                return Refusal{ERROR_ACCESS_DENIED,
                               which + " of " + Whose(st.st_uid) + ", not of this user; not followed"};
            }
            if (++links > kMaxLinks) return Refusal{ERROR_PATH_NOT_FOUND, std::strerror(ELOOP)};
            std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
            const ssize_t n = readlinkat(folder.Get(), name.c_str(), target.data(), target.size());
            if (n <= 0 || static_cast<size_t>(n) == target.size())
                return Refusal{ERROR_PATH_NOT_FOUND, "cannot read the symbolic link " + here};
            const std::string to(target.data(), static_cast<size_t>(n));
            behindLink = behindLink || last;
            if (to.starts_with('/')) {
                folder = Fd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                shown.clear();
            }
            std::vector<std::string> more = Components(to);
            if (more.empty()) more.push_back(".");  // a link to "/" names a folder
            todo.insert(todo.end(), more.rbegin(), more.rend());
            continue;
        }
        if (last) return Found(std::move(folder), name, behindLink, &st, place);
        Fd next(openat(folder.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            if (errno == ENOENT || errno == ENOTDIR) return Refusal{ERROR_PATH_NOT_FOUND, "its folder does not exist"};
            return Refusal{ErrorForOpen(errno), std::strerror(errno)};
        }
        folder = std::move(next);
        shown = here;
    }
}

// The named temporaries that a kill leaves where a new image cannot be made
// unnamed: .NAME.quorvela-new-PID-N, a form no user file is expected to
// take.
constexpr char kTemporaryMark[] = ".quorvela-new-";

std::string TemporaryName(const std::string& image, pid_t pid, unsigned long n) {
    return "." + image + kTemporaryMark + std::to_string(pid) + "-" + std::to_string(n);
}

// The PID in a temporary's name, or 0 when the name is not of that exact
// form (no sign, no leading zero, nothing around it).
pid_t TemporaryOwner(const std::string& image, std::string_view name) {
    const std::string prefix = "." + image + kTemporaryMark;
    if (!name.starts_with(prefix)) return 0;
    name.remove_prefix(prefix.size());
    pid_t pid = 0;
    unsigned long n = 0;
    const auto [dash, pidError] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (pidError != std::errc() || pid <= 0 || dash == name.data() + name.size() || *dash != '-') return 0;
    const auto [end, nError] = std::from_chars(dash + 1, name.data() + name.size(), n);
    if (nError != std::errc() || end != name.data() + name.size()) return 0;
    return TemporaryName(image, pid, n) == std::string(prefix) + std::string(name) ? pid : 0;
}

// Removes what a killed maker of this image left: only a temporary of the
// exact form, a regular file of the user's own no larger than an image,
// whose process is gone. A live process may still be making its image.
void RemoveStaleTemporaries(int folder, const std::string& image) {
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* dir = fdopendir(listing);
    if (!dir) {
        close(listing);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const pid_t owner = TemporaryOwner(image, entry->d_name);
        struct stat st {};
        if (owner == 0 || fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_size > static_cast<off_t>(SIM_EEPROM_SIZE))
            continue;
        if (kill(owner, 0) != 0 && errno == ESRCH) unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

// Fills a new image as an erased chip of the user's alone, whatever the
// umask, and syncs it. Returns 0, or the errno of what failed, with what it
// was doing.
int FillErased(int fd, SimImageDisk& disk, const char** step) {
    disk.Reached(SimImageStep::Opened);
    *step = "cannot set its mode";
    if (fchmod(fd, 0600) != 0) return errno;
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
int SyncFolder(int folder, SimImageDisk& disk, const char** step) {
    disk.Reached(SimImageStep::InPlace);
    *step = "cannot sync its folder";
    return -disk.SyncFolder(folder);
}

// Puts an unnamed file at name in folder, never over a file there: 0, or errno.
int LinkUnnamed(int fd, int folder, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return errno;
    // No /proc: the descriptor itself, which the kernel may allow only to
    // the privileged.
    return linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// The same under a temporary name, moved into place only if nothing is
// there yet, for file systems without unnamed files. What an earlier maker
// killed here left goes first.
int CreateNamedImage(int folder, const std::string& name, SimImageDisk& disk, const char** step) {
    static std::atomic<unsigned long> counter{0};
    RemoveStaleTemporaries(folder, name);
    *step = "cannot create it";
    std::string temp;
    int fd = -1;
    // A name taken can be what a killed process of the same PID left (in a
    // container the tool may get the same PID at every start): the next one.
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        temp = TemporaryName(name, getpid(), counter++);
        fd = openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
    int err = FillErased(fd, disk, step);
    if (close(fd) != 0 && !err) err = errno;
    bool placed = false;
    if (!err) {
        *step = "cannot put it in place";
        if (renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0)
            placed = true;
        else if (errno != EEXIST)  // an image made meanwhile wins
            err = errno;
    }
    unlinkat(folder, temp.c_str(), 0);  // gone already when the rename went through
    return placed ? SyncFolder(folder, disk, step) : err;
}

// Makes an erased image at name in folder so that no other open ever sees
// it half made and a kill at any point leaves nothing behind: an unnamed
// file, filled and synced, gets its name only when complete, and never over
// an image (or a link) that appeared meanwhile. Where a temporary name must
// stand in, what a kill leaves is removed by the next image made so here.
// Returns 0, or the errno of what failed, with what it was doing.
int CreateErasedImage(int folder, const std::string& name, SimImageDisk& disk, const char** step) {
    *step = "cannot create it";
    const int fd = disk.OpenUnnamed(folder);
    if (fd == -EOPNOTSUPP || fd == -EISDIR)  // the file system, or the kernel, has no unnamed files
        return CreateNamedImage(folder, name, disk, step);
    if (fd < 0) return -fd;
    const int err = FillErased(fd, disk, step);
    int linkErr = 0;
    if (!err) {
        *step = "cannot put it in place";
        linkErr = LinkUnnamed(fd, folder, name);
    }
    close(fd);  // an unnamed file goes with it
    if (err) return err;
    if (linkErr == ENOENT) return CreateNamedImage(folder, name, disk, step);  // neither way of naming it works here
    if (linkErr == EEXIST) return 0;                                           // an image made meanwhile wins
    return linkErr ? linkErr : SyncFolder(folder, disk, step);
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

int SimImageDisk::OpenUnnamed(int folder) {
    const int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    return fd < 0 ? -errno : fd;
}

int SimImageDisk::SyncFolder(int folder) {
    const int dir = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -errno;
    const int r = fsync(dir) == 0 ? 0 : -errno;
    close(dir);
    return r;
}

SimI2cAdapter::SimI2cAdapter(std::string imagePath, std::shared_ptr<SimImageDisk> disk)
    : m_imagePath(std::move(imagePath)), m_disk(std::move(disk)) {}

std::unique_ptr<I2cBus> SimI2cAdapter::Open(DWORD desiredAccess, DWORD shareMode) {
    const std::string& path = m_imagePath;
    ImagePlace place;
    if (const auto refused = FindImage(path, &place)) return Fail(path, refused->error, refused->reason);
    const int folder = place.folder.Get();
    const char* name = place.name.c_str();
    struct stat st = place.st;
    if (!place.exists) {
        // Nothing is made through a link, not even one of the user's own.
        if (place.behindLink) return Fail(path, ERROR_PATH_NOT_FOUND, "is a symbolic link to a missing file");
        const char* step = "";
        if (const int err = CreateErasedImage(folder, place.name, *m_disk, &step))
            return Fail(path, ErrorForOpen(err), std::string(step) + ": " + std::strerror(err));
    } else if (!S_ISREG(st.st_mode)) {
        // Checked before the open too: opening a FIFO or a device node has effects.
        return Fail(path, ERROR_ACCESS_DENIED, "not a regular file");
    }

    const int flags = (desiredAccess & GENERIC_WRITE) ? O_RDWR : O_RDONLY;
    const int fd = openat(folder, name, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        const int err = errno;
        return Fail(path, ErrorForOpen(err), std::string("cannot open it: ") + std::strerror(err));
    }
    auto bus = std::make_unique<SimBus>(fd, path, m_disk);  // closes fd on every way out
    // What counts is the file opened, not what the name showed before.
    if (fstat(fd, &st) != 0) return Fail(path, ERROR_GEN_FAILURE, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return Fail(path, ERROR_ACCESS_DENIED, "not a regular file");
    if (st.st_uid != geteuid())
        return Fail(path, ERROR_ACCESS_DENIED, "belongs to " + Whose(st.st_uid) + ", not to this user; left untouched");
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

std::unique_ptr<I2cBus> SimI2cNoImage::Open(DWORD, DWORD) {
    std::fprintf(stderr, "%s: I2C2: the simulated bus has no image: %s\n", ProcessName(), m_reason.c_str());
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
}
