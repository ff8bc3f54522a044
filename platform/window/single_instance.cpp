#include "platform/window/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/window/messages.h"
#include "platform/window/window.h"

namespace {

std::mutex g_lock;
std::vector<int> g_listeners;
std::atomic<unsigned> g_served{0};

std::string BasePath(const std::string& name)
{
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = dir && *dir ? dir : "/tmp";
    std::uint64_t h = 1469598103934665603ull; // FNV-1a
    for (unsigned char c : name) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return folder + "/thv-" + hex;
}

bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void Serve(int listenFd)
{
    for (;;) {
        int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            return;
        // Only our own user may ask; anything else is ignored.
        ucred cred{};
        socklen_t len = sizeof cred;
        bool trusted = ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
        timeval tv{0, 200000};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buf[16] = {};
        ssize_t n = ::recv(c, buf, sizeof buf - 1, 0);
        ::close(c);
        if (trusted && n == 5 && std::memcmp(buf, "raise", 5) == 0) {
            platform::RaiseTopLevelWindows();
            g_served.fetch_add(1);
        }
    }
}

} // namespace

namespace platform {

std::string InstanceLockPath(const std::string& name) { return BasePath(name) + ".lock"; }

DWORD InstanceLock::Acquire(const std::string& name)
{
    Release();
    std::string base = BasePath(name);
    int fd = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EACCES ? 5 : 31;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        ::close(fd);
        return e == EWOULDBLOCK ? 183 : 31;
    }
    lockFd_ = fd;
    // The listener is a convenience: without it the lock still holds.
    socketPath_ = base + ".sock";
    sockaddr_un addr;
    if (FillAddress(socketPath_, addr)) {
        int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s >= 0) {
            ::unlink(socketPath_.c_str()); // a stale socket of a copy that died; we hold the lock
            if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(s, 4) == 0) {
                ::chmod(socketPath_.c_str(), 0600);
                listenFd_ = s;
                std::lock_guard<std::mutex> g(g_lock);
                g_listeners.push_back(s);
            } else {
                ::close(s);
            }
        }
    }
    SetPumpHook(&ServeRaiseRequests);
    return 0;
}

void InstanceLock::Release()
{
    if (listenFd_ >= 0) {
        {
            std::lock_guard<std::mutex> g(g_lock);
            std::erase(g_listeners, listenFd_);
        }
        ::close(listenFd_);
        ::unlink(socketPath_.c_str());
        listenFd_ = -1;
    }
    if (lockFd_ >= 0) {
        ::flock(lockFd_, LOCK_UN);
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

bool AskInstanceToRaise(const std::string& name)
{
    sockaddr_un addr;
    if (!FillAddress(BasePath(name) + ".sock", addr))
        return false;
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::send(s, "raise", 5, MSG_NOSIGNAL) == 5;
    ::close(s);
    return ok;
}

void ServeRaiseRequests()
{
    std::vector<int> fds;
    {
        std::lock_guard<std::mutex> g(g_lock);
        fds = g_listeners;
    }
    for (int fd : fds)
        Serve(fd);
}

unsigned RaiseRequestsServed() { return g_served.load(); }

} // namespace platform
