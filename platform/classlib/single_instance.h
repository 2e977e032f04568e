// One instance per executable path. The running instance holds an flock on
// a lock file named after the path's hash and serves a Unix-domain socket
// beside it, from the Qt event loop: to "front" it brings its main window
// forward and answers with its description. Both live in the user's runtime
// folder. Inside the class library (AfxWinMain).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QObject;
class QSocketNotifier;
struct sockaddr_un;

// The user's runtime folder: XDG_RUNTIME_DIR when it is the user's own: a
// real folder (no symbolic link) owned by the user, who can read, write and
// search it, with no permission for group or others. Otherwise (said on
// stderr, with why) the fallback $TMPDIR (else /tmp)/NAME-runtime-UID, made
// here, checked the same way and handed to the rest of the process as
// XDG_RUNTIME_DIR. False, and an empty `folder`, when that will not do
// either (said too): the start goes on without the one-instance rule.
bool UseRuntimeFolder(const std::string& name, std::string* folder);

class SingleInstance {
public:
    enum class Outcome {
        First,                  // holds the lock and answers later starts
        OtherBroughtToFront,    // the running instance came forward: end with -1
        OtherNotFound,          // it never answered: start beside it
        NoLock,                 // no lock to be had (said why): start without it
    };

    // `name`: the program's name, for the file names and the messages;
    // `folder`: the runtime folder, empty for none (NoLock); `bringToFront`:
    // brings the main window forward, false when there is none.
    SingleInstance(std::string name, std::string folder, std::string exePath, std::function<bool()> bringToFront);
    // Stops serving, removes the socket, then unlocks before closing the lock.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock, or looks for the running instance: 40 looks 250 ms
    // apart, each over in its 250 ms whether or not the other answers. Each
    // look first tries the lock again: when the running instance has ended,
    // this start takes its place.
    Outcome Acquire();

    // What the running instance sends back with its answer (one line).
    static void SetDescription(std::string description);

private:
    class Peer;
    using Clock = std::chrono::steady_clock;

    bool SocketAddress(sockaddr_un* address) const;
    void Listen();
    void AcceptPeers();
    void PeerEnded();
    void ResumeListening();
    std::string Answer(const std::string& request) const;
    bool AskToComeToFront(Clock::time_point deadline, std::string* description) const;

    std::string m_name;
    std::string m_folder;
    std::string m_exePath;
    std::function<bool()> m_bringToFront;
    std::string m_socketName;  // in the folder
    std::string m_socketPath;
    int m_folderFd = -1;
    int m_lockFd = -1;
    int m_listenFd = -1;
    int m_peerCount = 0;
    bool m_paused = false;
    std::unique_ptr<QObject> m_context;  // owns the notifiers and the peers
    QSocketNotifier* m_listening = nullptr;
};
