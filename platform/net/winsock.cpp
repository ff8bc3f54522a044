/*
 * Wraps IPv4 stream sockets and the system resolver in calls that report failures as WinSock error
 * numbers. Socket calls pass errno through Fail, which translates it, stores it for the thread and
 * returns SOCKET_ERROR. Lookups translate resolver codes instead, store the result in the same
 * slot and return false. A caller should read the error on the same thread, before another failing
 * call replaces it.
 */
#include "platform/net/winsock.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

namespace platform {

namespace {
// Success does not clear this, so the value means something only after a call has reported
// failure.
thread_local int t_lastError = 0;

// Returns SOCKET_ERROR so that wrappers can store the error and leave in one expression.
int Fail(int error)
{
    t_lastError = WsaErrorFromErrno(error);
    return SOCKET_ERROR;
}

int FromEai(int code, int savedErrno)
{
    switch (code) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
    case EAI_FAMILY:
        return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_FAIL:
        return WSANO_RECOVERY;
    case EAI_MEMORY:
        return WSAENOBUFS;
    // Only for this code does errno hold the real cause, which is why the caller hands it in.
    case EAI_SYSTEM:
        return WsaErrorFromErrno(savedErrno);
    default:
        return WSANO_RECOVERY;
    }
}
} // namespace

int WSAGetLastError() { return t_lastError; }
void WSASetLastError(int code) { t_lastError = code; }

int WsaErrorFromErrno(int error)
{
    switch (error) {
    case 0:
        return 0;
    // A blocking socket whose SO_RCVTIMEO or SO_SNDTIMEO runs out reports EAGAIN, or EINPROGRESS
    // from connect, so these count as timeouts here.
    case EAGAIN:
    case ETIMEDOUT:
    case EINPROGRESS:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case ECONNRESET:
    case EPIPE:
        return WSAECONNRESET;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ENOTCONN:
        return WSAENOTCONN;
    case EINTR:
        return WSAEINTR;
    case EBADF:
        return WSAENOTSOCK;
    case EACCES:
        return WSAEACCES;
    case EFAULT:
        return WSAEFAULT;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
        return WSAEMFILE;
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return WSAENETDOWN;
    default:
        // Keeps an unlisted errno recognisable: EPERM, which is 1, becomes 10001.
        return 10000 + error;
    }
}

SOCKET WsaSocket()
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        Fail(errno);
        return INVALID_SOCKET;
    }
    return s;
}

int WsaConnect(SOCKET s, const std::uint8_t address[4], std::uint16_t port)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    // The address bytes are already in network order and are copied as they are; only the port
    // needs htons.
    std::memcpy(&target.sin_addr, address, 4);
    int result;
    do {
        result = ::connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : Fail(errno);
}

// May send fewer bytes than asked, so the caller has to continue from the returned count.
// MSG_NOSIGNAL turns a write to a closed connection into EPIPE, reported as WSAECONNRESET, where
// SIGPIPE would by default end the process.
int WsaSend(SOCKET s, const void* data, int length)
{
    ssize_t sent;
    do {
        sent = ::send(s, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent < 0 ? Fail(errno) : static_cast<int>(sent);
}

int WsaRecv(SOCKET s, void* buffer, int length, int flags)
{
    ssize_t got;
    // An interrupted wait is started again, and a receive timeout then counts from the beginning.
    do {
        got = ::recv(s, buffer, static_cast<std::size_t>(length), flags);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? Fail(errno) : static_cast<int>(got);
}

int WsaShutdown(SOCKET s, int direction)
{
    // A direction other than SD_RECEIVE or SD_SEND shuts down both ways.
    int how = direction == SD_RECEIVE ? SHUT_RD : direction == SD_SEND ? SHUT_WR : SHUT_RDWR;
    return ::shutdown(s, how) == 0 ? 0 : Fail(errno);
}

int WsaCloseSocket(SOCKET s) { return ::close(s) == 0 ? 0 : Fail(errno); }

int WsaSetTimeout(SOCKET s, bool send, std::uint32_t milliseconds)
{
    timeval value{};
    // Splits the time into whole seconds and microseconds: 1500 ms becomes 1 s and 500000 us. Zero
    // switches the timeout off, so calls then wait without limit.
    value.tv_sec = static_cast<time_t>(milliseconds / 1000);
    value.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    int result = ::setsockopt(s, SOL_SOCKET, send ? SO_SNDTIMEO : SO_RCVTIMEO, &value, sizeof value);
    return result == 0 ? 0 : Fail(errno);
}

std::uint32_t WsaInetAddr(const char* text) { return ::inet_addr(text); }

bool WsaLookupName(const char* name, WsaHostEntry& out)
{
    // Names under ".invalid" never exist (RFC 6761): answered here, without asking a resolver.
    std::size_t length = std::strlen(name);
    // The comparison ignores case, and the length test keeps the pointer from moving before the
    // start of a short name.
    if (length >= 8 && strcasecmp(name + length - 8, ".invalid") == 0) {
        t_lastError = WSAHOST_NOT_FOUND;
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    int code = ::getaddrinfo(name, nullptr, &hints, &list);
    if (code != 0) {
        t_lastError = FromEai(code, errno);
        return false;
    }
    // The caller's entry is left alone until the resolver has answered; after that it is reset
    // even if no address turns up.
    out = WsaHostEntry{};
    // The canonical name is delivered in the first list entry only; without one, the name asked
    // for is used.
    out.name = list->ai_canonname ? list->ai_canonname : name;
    for (addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || !entry->ai_addr)
            continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address->sin_addr);
        std::vector<std::uint8_t> copy(bytes, bytes + 4);
        bool seen = false;
        // Drops repeated addresses while keeping the resolver's order.
        for (const auto& known : out.addresses)
            seen = seen || known == copy;
        if (!seen)
            out.addresses.push_back(std::move(copy));
    }
    ::freeaddrinfo(list);
    if (out.addresses.empty()) {
        t_lastError = WSANO_DATA;
        return false;
    }
    return true;
}

bool WsaLookupAddress(const std::uint8_t* address, int length, int type, WsaHostEntry& out)
{
    if (type != WSA_AF_INET || length != 4) {
        t_lastError = WSAEINVAL;
        return false;
    }
    sockaddr_in source{};
    source.sin_family = AF_INET;
    std::memcpy(&source.sin_addr, address, 4);
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail; otherwise its dotted text would come back
    // as if it were a host name.
    int code = ::getnameinfo(reinterpret_cast<const sockaddr*>(&source), sizeof source, host, sizeof host, nullptr,
                             0, NI_NAMEREQD);
    if (code != 0) {
        t_lastError = FromEai(code, errno);
        return false;
    }
    out = WsaHostEntry{};
    out.name = host;
    out.addresses.emplace_back(address, address + 4);
    return true;
}

} // namespace platform
