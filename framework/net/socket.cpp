/*
 * Runs one blocking TCP connection over WinSock calls, turns host text into an IPv4 address and
 * port, and names WinSock error codes. A CSocket needs Create before Connect, and Connect before
 * sending or receiving; its destructor closes a handle that is still open. The receive loop passes
 * each piece to a CReceiveSink, which can stop it by refusing. CSocketAddress::Set yields the
 * address and port in the form Connect takes, with look-ups serialised by two process-wide locks.
 */
#include "framework/net/socket.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace bren {

using namespace platform;

// A piece that does not fit is refused whole, so data_ never outgrows limit_ and the subtraction
// cannot wrap.
bool CReceiveBuffer::Write(const void* bytes, std::uint32_t length)
{
    // Over the limit is a reply too large, not a late one.
    if (length > limit_ - data_.size()) {
        WSASetLastError(WSAEMSGSIZE);
        return false;
    }
    data_.append(static_cast<const char*>(bytes), length);
    return true;
}

CSocket::~CSocket() { Close(); }

SOCKET CSocket::Create()
{
    handle_ = WsaSocket();
    return handle_;
}

int CSocket::Connect(const std::uint8_t address[4], std::uint16_t port)
{
    int result = WsaConnect(handle_, address, port);
    if (result == 0)
        connected_ = true;
    return result;
}

// A send may take only part of the data, so the loop continues where the last one stopped: of 1000
// bytes, a send of 600 is followed by one for the other 400. A length of 0 succeeds without a
// send.
int CSocket::SendAll(const void* data, std::uint32_t length)
{
    const char* bytes = static_cast<const char*>(data);
    std::uint32_t sent = 0;
    while (sent < length) {
        int count = WsaSend(handle_, bytes + sent, static_cast<int>(length - sent));
        if (count == SOCKET_ERROR)
            return -1;
        sent += static_cast<std::uint32_t>(count);
    }
    return 0;
}

int CSocket::Shutdown(int direction) { return connected_ ? WsaShutdown(handle_, direction) : 0; }

int CSocket::Close()
{
    if (connected_)
        Shutdown(SD_SEND);
    if (handle_ == INVALID_SOCKET)
        return 0;
    int result = WsaCloseSocket(handle_);
    // Reset so that a later Close, such as the destructor's, does not close the same handle value
    // again; the system may have reused it for another socket.
    handle_ = INVALID_SOCKET;
    return result;
}

// Only stores the limits; ReceiveAll applies them before each receive. With perCallMs at 0 the
// deadline is the only bound set there.
void CSocket::SetDeadline(std::chrono::steady_clock::time_point deadline, std::uint32_t perCallMs)
{
    hasDeadline_ = true;
    deadline_ = deadline;
    perCallMs_ = perCallMs;
}

int CSocket::ReceiveAll(CReceiveSink& sink, int flags, std::uint32_t pieceSize)
{
    std::unique_ptr<char[]> buffer(new char[pieceSize]);
    for (;;) {
        if (hasDeadline_) {
            // The time left is cut to whole milliseconds, so less than one counts as past. That
            // keeps wait at 1 or more, which matters because WinSock takes a receive time-out of 0
            // as no time-out at all.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0) {
                WSASetLastError(WSAETIMEDOUT);
                return SOCKET_ERROR;
            }
            std::uint32_t wait = static_cast<std::uint32_t>(left);
            // The shorter bound wins: with 5000 ms left and 2000 per call the wait is 2000, with
            // 800 left it is 800.
            if (perCallMs_ > 0 && perCallMs_ < wait)
                wait = perCallMs_;
            if (WsaSetTimeout(handle_, false, wait) != 0)
                return SOCKET_ERROR;
        }
        int got = WsaRecv(handle_, buffer.get(), static_cast<int>(pieceSize), flags);
        if (got <= 0)
            return got;
        if (!sink.Write(buffer.get(), static_cast<std::uint32_t>(got)))
            return SOCKET_ERROR;
    }
}

int CSocket::ReceiveUntilClosed(std::string& out, int flags, std::uint32_t pieceSize, std::size_t limit)
{
    CReceiveBuffer buffer(limit);
    int result = ReceiveAll(buffer, flags, pieceSize);
    // out is written only when the peer has closed the connection normally; on an error the bytes
    // received so far are dropped and out keeps its old text.
    if (result == 0)
        out = buffer.GetData();
    return result;
}

// The lookup locks are never destroyed: a request thread may still be inside a lookup while the
// program's statics are torn down at exit.
CCriticalSection& GetNameLookupLock()
{
    static CCriticalSection& lock = *new CCriticalSection;
    return lock;
}

// Being separate from the name lock, this lets an address look-up run while a slow name look-up
// holds the other.
CCriticalSection& GetAddressLookupLock()
{
    static CCriticalSection& lock = *new CCriticalSection;
    return lock;
}

bool ResolveHostName(const std::string& name, CHostEntry& out)
{
    CLockGuard guard(&GetNameLookupLock());
    return WsaLookupName(name.c_str(), out);
}

bool ResolveHostAddress(const std::uint8_t* address, int length, int type, CHostEntry& out)
{
    CLockGuard guard(&GetAddressLookupLock());
    return WsaLookupAddress(address, length, type, out);
}

bool CSocketAddress::Set(const std::string& hostText, std::uint16_t port, bool reverseLookup)
{
    // Cleared first, so a failing return leaves the address invalid even if an earlier call had
    // succeeded.
    valid_ = false;
    std::string host = hostText;
    std::size_t colon = host.rfind(':');
    if (colon != std::string::npos) {
        std::string digits = host.substr(colon + 1);
        host.erase(colon);
        char* end = nullptr;
        long value = digits.empty() ? 0 : std::strtol(digits.c_str(), &end, 10);
        // The empty test must come first, as end is still null when there are no digits. The sign
        // tests are needed because strtol accepts signs: "+80" would otherwise pass as 80.
        if (digits.empty() || *end != '\0' || value < 1 || value > 65535 || digits[0] == '+' || digits[0] == '-') {
            WSASetLastError(WSAHOST_NOT_FOUND);
            return false;
        }
        port = static_cast<std::uint16_t>(value);
    }
    std::uint32_t parsed = WsaInetAddr(host.c_str());
    CHostEntry entry;
    bool haveEntry = false;
    if (parsed == WSA_INADDR_NONE) {
        if (!ResolveHostName(host, entry))
            return false;
        haveEntry = true;
    } else if (reverseLookup) {
        // A failed reverse look-up is no error: the numeric address itself is then used.
        haveEntry = ResolveHostAddress(reinterpret_cast<const std::uint8_t*>(&parsed), 4, WSA_AF_INET, entry);
    }
    if (haveEntry && !entry.addresses.empty() && entry.addresses[0].size() >= 4)
        std::memcpy(address_, entry.addresses[0].data(), 4);
    else
        std::memcpy(address_, &parsed, 4);
    port_ = port;
    valid_ = true;
    return true;
}

namespace {
struct ErrorName {
    int code;
    const char* name;
};
constexpr ErrorName kErrorNames[] = {
    {0, "WSANOERR"},
    {10000, "WSABASEERR"},
    {10004, "WSAEINTR"},
    {10009, "WSAEBADF"},
    {10013, "WSAEACCES"},
    {10014, "WSAEFAULT"},
    {10022, "WSAEINVAL"},
    {10024, "WSAEMFILE"},
    {10035, "WSAEWOULDBLOCK"},
    {10036, "WSAEINPROGRESS"},
    {10037, "WSAEALREADY"},
    {10038, "WSAENOTSOCK"},
    {10039, "WSAEDESTADDRREQ"},
    {10040, "WSAEMSGSIZE"},
    {10041, "WSAEPROTOTYPE"},
    {10042, "WSAENOPROTOOPT"},
    {10043, "WSAEPROTONOSUPPORT"},
    {10044, "WSAESOCKTNOSUPPORT"},
    {10045, "WSAEOPNOTSUPP"},
    {10046, "WSAEPFNOSUPPORT"},
    {10047, "WSAEAFNOSUPPORT"},
    {10048, "WSAEADDRINUSE"},
    {10049, "WSAEADDRNOTAVAIL"},
    {10050, "WSAENETDOWN"},
    {10051, "WSAENETUNREACH"},
    {10052, "WSAENETRESET"},
    {10053, "WSAECONNABORTED"},
    {10054, "WSAECONNRESET"},
    {10055, "WSAENOBUFS"},
    {10056, "WSAEISCONN"},
    {10057, "WSAENOTCONN"},
    {10058, "WSAESHUTDOWN"},
    {10059, "WSAETOOMANYREFS"},
    {10060, "WSAETIMEDOUT"},
    {10061, "WSAECONNREFUSED"},
    {10062, "WSAELOOP"},
    {10063, "WSAENAMETOOLONG"},
    {10064, "WSAEHOSTDOWN"},
    {10065, "WSAEHOSTUNREACH"},
    {10066, "WSAENOTEMPTY"},
    {10067, "WSAEPROCLIM"},
    {10068, "WSAEUSERS"},
    {10069, "WSAEDQUOT"},
    {10070, "WSAESTALE"},
    {10071, "WSAEREMOTE"},
    {10091, "WSASYSNOTREADY"},
    {10092, "WSAVERNOTSUPPORTED"},
    {10093, "WSANOTINITIALISED"},
    {10101, "WSAEDISCON"},
    {10102, "WSAENOMORE"},
    {10103, "WSAECANCELLED"},
    {10104, "WSAEINVALIDPROCTABLE"},
    {10105, "WSAEINVALIDPROVIDER"},
    {10106, "WSAEPROVIDERFAILEDINIT"},
    {10107, "WSASYSCALLFAILURE"},
    {10108, "WSASERVICE_NOT_FOUND"},
    {10109, "WSATYPE_NOT_FOUND"},
    {10110, "WSA_E_NO_MORE"},
    {10111, "WSA_E_CANCELLED"},
    {10112, "WSAEREFUSED"},
    {11001, "WSAHOST_NOT_FOUND"},
    {11002, "WSATRY_AGAIN"},
    {11003, "WSANO_RECOVERY"},
    {11004, "WSANO_DATA"},
    {11005, "WSA_QOS_RECEIVERS"},
    {11006, "WSA_QOS_SENDERS"},
    {11007, "WSA_QOS_NO_SENDERS"},
    {11008, "WSA_QOS_NO_RECEIVERS"},
    {11009, "WSA_QOS_REQUEST_CONFIRMED"},
    {11010, "WSA_QOS_ADMISSION_FAILURE"},
    {11011, "WSA_QOS_POLICY_FAILURE"},
    {11012, "WSA_QOS_BAD_STYLE"},
    {11013, "WSA_QOS_BAD_OBJECT"},
    {11014, "WSA_QOS_TRAFFIC_CTRL_ERROR"},
    {11015, "WSA_QOS_GENERIC_ERROR"},
};
} // namespace

// The result points to a string literal, so it stays valid and must not be freed.
const char* GetWsaErrorName(int code)
{
    for (const ErrorName& entry : kErrorNames)
        if (entry.code == code)
            return entry.name;
    return "unknown";
}

} // namespace bren
