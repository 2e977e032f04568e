#include "classlib/single_instance.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "classlib/afx_impl.h"

namespace {

constexpr int kLooks = 40;
constexpr std::chrono::milliseconds kLookInterval{250};
// A peer gets this long to send its request; a real one needs a look's time.
constexpr std::chrono::milliseconds kPeerTime{1000};
// Peers served at once: more wait in the listening queue, so a flood of
// them can never take the process's descriptors.
constexpr int kMaxPeers = 8;
constexpr std::size_t kMaxRequest = 64;
constexpr std::size_t kMaxAnswer = 8192;

std::string g_description;

bool Fits(const std::string& path) { return path.size() < sizeof(sockaddr_un::sun_path); }

// Waits until `fd` is ready for `events`; false when the deadline passes.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// What is wrong with `folder` as the user's runtime folder; empty when nothing.
// Its mode may hold the sticky, set-user or set-group bit: what counts is
// that the owner can read, write and search it and nobody else can reach it.
std::string RuntimeFolderProblem(const std::string& folder) {
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (st.st_uid != ::getuid())
        return "it belongs to user " + std::to_string(st.st_uid) + ", not to user " + std::to_string(::getuid());
    if ((st.st_mode & 077) != 0 || (st.st_mode & 0700) != 0700) {
        char mode[48];
        std::snprintf(mode, sizeof mode, "its mode is %04o, not 0700", static_cast<unsigned>(st.st_mode & 07777));
        return mode;
    }
    return {};
}

// Makes the fallback folder 0700 whatever the umask, and checks it; one
// that is there already is checked as it is.
std::string FallbackProblem(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) {
        ::chmod(folder.c_str(), 0700);
    } else if (errno != EEXIST) {
        return std::string("it cannot be made: ") + std::strerror(errno);
    }
    return RuntimeFolderProblem(folder);
}

}  // namespace

// One connection to the running instance's socket: reads one request line
// without ever blocking, answers it and ends.
class SingleInstance::Peer : public QObject {
public:
    Peer(int fd, SingleInstance* owner) : QObject(owner->m_context.get()), m_fd(fd), m_owner(owner) {
        ++m_owner->m_peerCount;
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { Read(); });
        QTimer::singleShot(kPeerTime, this, [this] { End(); });
    }
    ~Peer() override {
        delete m_notifier;  // before its descriptor
        if (m_fd >= 0) ::close(m_fd);
    }

private:
    void Read() {
        char buffer[256];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return;
            if (n <= 0) break;  // gone, or failed
            m_request.append(buffer, static_cast<std::size_t>(n));
            if (const std::size_t end = m_request.find('\n'); end != std::string::npos) {
                // A start that has given up and ended (this one was stopped,
                // say) asks for nothing any more.
                pollfd p{m_fd, 0, 0};
                if (::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) != 0) {
                    afx::Trace("the asking start has ended");
                    break;
                }
                const std::string answer = m_owner->Answer(m_request.substr(0, end));
                // Small enough for an empty socket buffer; a peer that has
                // filled it without reading goes without.
                (void)::send(m_fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                break;
            }
            if (m_request.size() > kMaxRequest) break;
        }
        End();
    }

    void End() {
        if (m_fd < 0) return;
        m_notifier->setEnabled(false);
        ::close(m_fd);
        m_fd = -1;
        m_owner->PeerEnded();
        deleteLater();
    }

    int m_fd;
    SingleInstance* m_owner;
    QSocketNotifier* m_notifier = nullptr;
    std::string m_request;
};

void SingleInstance::SetDescription(std::string description) {
    for (char& c : description) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';  // one line on the wire
    }
    g_description = std::move(description);
}

void AfxSetInstanceDescription(LPCTSTR lpszDescription) {
    SingleInstance::SetDescription(lpszDescription != NULL ? afx::ToQString(lpszDescription).toStdString() : "");
}

SingleInstance::SingleInstance(std::string name, std::string folder, std::string exePath,
                               std::function<bool()> bringToFront)
    : m_name(std::move(name)),
      m_folder(std::move(folder)),
      m_exePath(std::move(exePath)),
      m_bringToFront(std::move(bringToFront)) {}

SingleInstance::~SingleInstance() {
    m_context.reset();  // the notifiers go before their descriptors
    if (m_listenFd >= 0) {
        ::unlinkat(m_folderFd, m_socketName.c_str(), 0);  // while the lock is ours: the next one's is not made yet
        ::close(m_listenFd);
    }
    if (m_lockFd >= 0) {
        // The lock ends here, not when the last reference to the open file
        // goes: a child that inherited it, or a reader of /proc/PID/fd,
        // would keep it held past this close.
        ::flock(m_lockFd, LOCK_UN);
        ::close(m_lockFd);
    }
    if (m_folderFd >= 0) ::close(m_folderFd);
}

bool UseRuntimeFolder(const std::string& name, std::string* folder) {
    const auto say = [&name](const std::string& which, const char* origin, const std::string& problem,
                             const std::string& then) {
        std::fprintf(stderr, "%s: cannot use the runtime folder %s (%s): %s%s\n", name.c_str(), which.c_str(), origin,
                     problem.c_str(), then.c_str());
    };
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    const bool given = xdg != nullptr && *xdg != '\0';
    std::string problem;
    if (given) {
        problem = RuntimeFolderProblem(xdg);
        if (problem.empty()) {
            *folder = xdg;
            return true;
        }
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string fallback = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + name +
                                 "-runtime-" + std::to_string(::getuid());
    const std::string fallbackProblem = FallbackProblem(fallback);
    if (given) say(xdg, "XDG_RUNTIME_DIR", problem, fallbackProblem.empty() ? "; using " + fallback + " instead" : "");
    if (!fallbackProblem.empty()) {
        say(fallback, given ? "the fallback" : xdg == nullptr ? "XDG_RUNTIME_DIR is unset" : "XDG_RUNTIME_DIR is empty",
            fallbackProblem, "; starting without the one-instance rule");
        folder->clear();
        return false;
    }
    *folder = fallback;
    ::setenv("XDG_RUNTIME_DIR", folder->c_str(), 1);  // Qt's too, not one it makes itself
    return true;
}

SingleInstance::Outcome SingleInstance::Acquire() {
    if (m_exePath.empty() || m_folder.empty()) return Outcome::NoLock;
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a over the full path
    for (unsigned char c : m_exePath) hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    const std::string base = m_name + "-" + hex;
    m_socketName = base + ".sock";
    m_socketPath = m_folder + "/" + m_socketName;
    const std::string lockName = base + ".lock";

    // The lock and the socket are reached through this descriptor, so the
    // folder's path may be of any length.
    m_folderFd = ::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd >= 0) m_lockFd = ::openat(m_folderFd, lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0) {
        std::fprintf(stderr, "%s: cannot open the instance lock %s/%s: %s\n", m_name.c_str(), m_folder.c_str(),
                     lockName.c_str(), std::strerror(errno));
        return Outcome::NoLock;
    }
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) {
        Listen();
        return Outcome::First;
    }
    afx::Trace("another instance holds the lock");
    const Clock::time_point start = Clock::now();
    for (int look = 0; look < kLooks; ++look) {
        const Clock::time_point lookStart = start + look * kLookInterval;
        std::this_thread::sleep_until(lookStart);
        // The running instance may have ended since the last look.
        if (look > 0 && ::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) {
            afx::Trace("the running instance has ended; took the lock");
            Listen();
            return Outcome::First;
        }
        std::string theirs;
        if (AskToComeToFront(lookStart + kLookInterval, &theirs)) {
            afx::Trace("brought the running instance to the front");
            if (!theirs.empty() && theirs != g_description) {
                std::fprintf(stderr, "%s: already running (%s); brought its window to the front\n", m_name.c_str(),
                             theirs.c_str());
            } else {
                std::fprintf(stderr, "%s: already running; brought its window to the front\n", m_name.c_str());
            }
            return Outcome::OtherBroughtToFront;
        }
    }
    ::close(m_lockFd);
    m_lockFd = -1;
    afx::Trace("the running instance's window was not found; starting beside it");
    return Outcome::OtherNotFound;
}

bool SingleInstance::SocketAddress(sockaddr_un* address) const {
    // The path itself when it fits, else the same file through the folder's
    // descriptor, which needs /proc.
    std::string path = m_socketPath;
    if (!Fits(path)) path = "/proc/self/fd/" + std::to_string(m_folderFd) + "/" + m_socketName;
    if (!Fits(path)) return false;
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

void SingleInstance::Listen() {
    sockaddr_un address;
    if (!SocketAddress(&address)) {
        std::fprintf(stderr, "%s: cannot listen on %s: the name is too long for a socket\n", m_name.c_str(),
                     m_socketPath.c_str());
        return;
    }
    ::unlinkat(m_folderFd, m_socketName.c_str(), 0);  // a leftover of a run that died: we hold the lock
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, kMaxPeers) != 0) {
        std::fprintf(stderr, "%s: cannot listen on %s: %s\n", m_name.c_str(), m_socketPath.c_str(),
                     std::strerror(errno));
        if (fd >= 0) ::close(fd);
        return;
    }
    m_listenFd = fd;
    m_context = std::make_unique<QObject>();
    m_listening = new QSocketNotifier(fd, QSocketNotifier::Read, m_context.get());
    QObject::connect(m_listening, &QSocketNotifier::activated, m_context.get(), [this] { AcceptPeers(); });
}

void SingleInstance::AcceptPeers() {
    while (m_peerCount < kMaxPeers) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            new Peer(fd, this);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN) return;
        // Out of descriptors, say: the connection stays queued, and a
        // notifier left on would fire at once again. Try a little later.
        m_paused = true;
        m_listening->setEnabled(false);
        QTimer::singleShot(100, m_context.get(), [this] {
            m_paused = false;
            ResumeListening();
        });
        return;
    }
    m_listening->setEnabled(false);  // full: again when a peer ends
}

void SingleInstance::PeerEnded() {
    --m_peerCount;
    ResumeListening();
}

void SingleInstance::ResumeListening() {
    if (!m_paused && m_peerCount < kMaxPeers) m_listening->setEnabled(true);
}

std::string SingleInstance::Answer(const std::string& request) const {
    if (request != "front" || !m_bringToFront()) return "none\n";
    afx::Trace("brought to front");
    return "front " + g_description + "\n";
}

bool SingleInstance::AskToComeToFront(Clock::time_point deadline, std::string* description) const {
    sockaddr_un address;
    if (!SocketAddress(&address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    struct Closer {
        int m_fd;
        ~Closer() { ::close(m_fd); }
    } closer{fd};

    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // None listens, or its queue is full: this look found nothing.
        if (errno != EINPROGRESS && errno != EINTR) return false;
        int error = 0;
        socklen_t size = sizeof error;
        if (!WaitFor(fd, POLLOUT, deadline) || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
            error != 0)
            return false;
    }
    static constexpr char kRequest[] = "front\n";
    std::size_t sent = 0;
    while (sent < sizeof kRequest - 1) {
        const ssize_t n = ::send(fd, kRequest + sent, sizeof kRequest - 1 - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
        } else if (n < 0 && errno == EAGAIN && WaitFor(fd, POLLOUT, deadline)) {
        } else {
            return false;
        }
    }
    std::string answer;
    for (;;) {
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            answer.append(buffer, static_cast<std::size_t>(n));
            if (answer.find('\n') != std::string::npos) break;
            if (answer.size() > kMaxAnswer) return false;
        } else if (n < 0 && errno == EINTR) {
        } else if (n < 0 && errno == EAGAIN && WaitFor(fd, POLLIN, deadline)) {
        } else {
            return false;
        }
    }
    answer.resize(answer.find('\n'));
    if (answer.rfind("front ", 0) != 0) return false;  // "none": it has no window yet
    *description = answer.substr(6);
    return true;
}
