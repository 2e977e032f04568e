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

// The user's runtime folder: XDG_RUNTIME_DIR, or when that is unset or
// empty $TMPDIR (else /tmp)/NAME-runtime-UID, made here and then handed to
// the rest of the process as XDG_RUNTIME_DIR. Used only when it is the
// user's own: a real folder (no symbolic link), owned by the user, mode
// 0700. Otherwise says on stderr what is wrong with it and returns false.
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
    // `folder`: the runtime folder; `bringToFront`: brings the main window
    // forward, false when there is none.
    SingleInstance(std::string name, std::string folder, std::string exePath, std::function<bool()> bringToFront);
    // Stops serving, removes the socket, then unlocks before closing the lock.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock, or looks for the running instance: 40 looks 250 ms
    // apart, each over in its 250 ms whether or not the other answers.
    Outcome Acquire();

    // What the running instance sends back with its answer (one line).
    static void SetDescription(std::string description);

private:
    class Peer;
    using Clock = std::chrono::steady_clock;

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
    std::string m_socketPath;
    int m_lockFd = -1;
    int m_listenFd = -1;
    int m_peerCount = 0;
    bool m_paused = false;
    std::unique_ptr<QObject> m_context;  // owns the notifiers and the peers
    QSocketNotifier* m_listening = nullptr;
};
