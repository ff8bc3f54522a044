#pragma once
// One running copy per installation: an flock on "thv.lock" in a folder of the installation (the
// save folder), so that every copy that would write the same saves meets the same lock whatever
// its environment; the file stays (one per installation). The holder listens on an abstract
// AF_UNIX socket "thv-<hash>", the hash taken over the name (the installation folder's full
// path); a second copy sends "raise" through it and the holder raises its windows when its
// message pump next runs. Only the copy of the same installation is reached.
#include <string>

#include "platform/win32/win_types.h"

namespace platform {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock() { Release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock file in lockFolder (a POSIX path, made when missing) for the name: 0 when this
    // object now holds it (and listens), 183 (ERROR_ALREADY_EXISTS) when another holder has it,
    // or an errno-derived code when the lock file cannot be used (ErrorText says why).
    DWORD Acquire(const std::string& name, const std::string& lockFolder);
    void Release();
    bool Held() const { return lockFd_ >= 0; }
    // The lock file of the last Acquire, and the system's text of its failure.
    const std::string& LockPath() const { return lockPath_; }
    const std::string& ErrorText() const { return error_; }

private:
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::string lockPath_;
    std::string error_;
};

// The lock file's path in a folder.
std::string InstanceLockPath(const std::string& lockFolder);
// Sends "raise" to the holder of the name; true when it was reached.
bool AskInstanceToRaise(const std::string& name);
// Serves waiting raise requests now (the message pump calls this too).
void ServeRaiseRequests();
// Raise requests served by this process so far.
unsigned RaiseRequestsServed();

} // namespace platform
