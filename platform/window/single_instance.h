#pragma once
// One running copy per installation: an flock on "<runtime dir>/thv-<hash>.lock", where the
// runtime dir is $XDG_RUNTIME_DIR (else /tmp) and the hash is taken over the name (the
// installation folder's full path). The holder listens on an AF_UNIX socket of the same name
// with ".sock"; a second copy sends "raise" through it and the holder raises its windows when
// its message pump next runs. Only the copy of the same installation is reached.
#include <string>

#include "platform/win32/win_types.h"

namespace platform {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock() { Release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // 0 when this object now holds the lock (and listens), 183 (ERROR_ALREADY_EXISTS) when
    // another holder has it, or an errno-derived code when the lock file cannot be used.
    DWORD Acquire(const std::string& name);
    void Release();
    bool Held() const { return lockFd_ >= 0; }

private:
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::string socketPath_;
};

// The lock file's path for a name.
std::string InstanceLockPath(const std::string& name);
// Sends "raise" to the holder of the name; true when it was reached.
bool AskInstanceToRaise(const std::string& name);
// Serves waiting raise requests now (the message pump calls this too).
void ServeRaiseRequests();
// Raise requests served by this process so far.
unsigned RaiseRequestsServed();

} // namespace platform
