/*
 * Keeps one running copy per lock folder through an exclusive flock, and lets a later copy ask the
 * holder to bring its windows forward. Acquire takes the lock first, then opens a listening
 * socket, adds it to a shared list and installs ServeRaiseRequests as the message pump's hook.
 * AskInstanceToRaise, in the other process, connects and sends five bytes, which wait in the
 * socket until the holder next pumps. A listener that cannot be set up does not make Acquire fail.
 */
#include "platform/window/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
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

// The abstract socket's name: no file, so nothing is left behind and no folder is needed.
std::string SocketName(const std::string& name)
{
    std::uint64_t h = 1469598103934665603ull; // FNV-1a
    for (unsigned char c : name) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return std::string("thv-") + hex;
}

// The zero byte left at sun_path[0] marks an abstract name. Such names are compared over their
// whole length, so the length must stop after the 20 name characters (2 + 1 + 20 = 23) and not
// cover the zero padding.
socklen_t FillAddress(const std::string& name, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string socket = SocketName(name);
    std::memcpy(addr.sun_path + 1, socket.data(), socket.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + socket.size());
}

// mkdir -p; errno is left by the step that failed.
bool MakeFolders(const std::string& folder)
{
    // Cuts the path at each slash and at its end: "/a/b" tries "/a", then "/a/b". Starting at 1
    // skips the empty part before a leading slash.
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at < folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        struct stat st{};
        if (::stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                // stat succeeded here, so errno has to be set by hand for Acquire to report.
                errno = ENOTDIR;
                return false;
            }
            continue;
        }
        if (errno != ENOENT || ::mkdir(part.c_str(), 0777) != 0)
            return false;
    }
    return true;
}

// Takes every waiting connection. The listener is non-blocking, so accept4 fails once the queue is
// empty, and that ends the loop.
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
        // The accepted socket blocks, and this runs inside the message pump, so a client that
        // sends nothing may delay it by 0.2 s at most.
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

std::string InstanceLockPath(const std::string& lockFolder)
{
    std::string folder = lockFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/thv.lock";
}

DWORD InstanceLock::Acquire(const std::string& name, const std::string& lockFolder)
{
    // A second open of the same file conflicts with our own flock too, so a lock still held by
    // this object must go first.
    Release();
    lockPath_ = InstanceLockPath(lockFolder);
    error_.clear();
    const auto fail = [this](int e) -> DWORD {
        error_ = std::strerror(e);
        return e == EACCES || e == EPERM || e == EROFS ? 5 : 31;
    };
    if (!MakeFolders(lockFolder))
        return fail(errno);
    int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A lock file left by an earlier run still locks in a folder that is no longer writable.
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(lockPath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may overwrite errno.
        int e = errno;
        ::close(fd);
        return e == EWOULDBLOCK ? 183 : fail(e);
    }
    lockFd_ = fd;
    // The listener is a convenience: without it the lock still holds.
    sockaddr_un addr;
    const socklen_t length = FillAddress(name, addr);
    if (int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); s >= 0) {
        if (::bind(s, reinterpret_cast<sockaddr*>(&addr), length) == 0 && ::listen(s, 4) == 0) {
            listenFd_ = s;
            std::lock_guard<std::mutex> g(g_lock);
            g_listeners.push_back(s);
        } else {
            ::close(s);
        }
    }
    // The hook stays in place after Release and then no longer finds this socket in the list.
    SetPumpHook(&ServeRaiseRequests);
    return 0;
}

void InstanceLock::Release()
{
    if (listenFd_ >= 0) {
        {
            // Taken off the list before the close, so a later pump cannot accept on a descriptor
            // number that has been reused.
            std::lock_guard<std::mutex> g(g_lock);
            std::erase(g_listeners, listenFd_);
        }
        ::close(listenFd_);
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
    const socklen_t length = FillAddress(name, addr);
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    // True means the bytes were queued; the holder may not have raised anything yet.
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), length) == 0 &&
              ::send(s, "raise", 5, MSG_NOSIGNAL) == 5;
    ::close(s);
    return ok;
}

void ServeRaiseRequests()
{
    std::vector<int> fds;
    {
        // Only the copy is made under the lock: raising windows runs window procedures, and one
        // that released an InstanceLock would need this non-recursive mutex.
        std::lock_guard<std::mutex> g(g_lock);
        fds = g_listeners;
    }
    for (int fd : fds)
        Serve(fd);
}

unsigned RaiseRequestsServed() { return g_served.load(); }

} // namespace platform
