#pragma once
// WinSock on BSD sockets: the calls the socket layer makes, with WinSock's numbers. Every call
// sets the thread's WinSock error (WSAGetLastError) from errno or the resolver's code.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

// shutdown directions
constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

constexpr std::uint16_t WSA_AF_INET = 2;
constexpr std::uint32_t WSA_INADDR_NONE = 0xFFFFFFFFu;

// The WinSock error numbers the mapping produces.
enum : int {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAENOTSOCK = 10038,
    WSAEMSGSIZE = 10040,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAENOTCONN = 10057,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTUNREACH = 10065,
    WSAECANCELLED = 10103,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

int WSAGetLastError();
void WSASetLastError(int code);
// errno as a WinSock number (unknown values pass through as 10000 + errno).
int WsaErrorFromErrno(int error);

// socket(AF_INET, SOCK_STREAM, 0).
SOCKET WsaSocket();
// Connects to the IPv4 address (4 bytes, network order) and port (host order); 0 or SOCKET_ERROR.
int WsaConnect(SOCKET s, const std::uint8_t address[4], std::uint16_t port);
// send with MSG_NOSIGNAL: the count sent or SOCKET_ERROR.
int WsaSend(SOCKET s, const void* data, int length);
// recv: the count, 0 when the peer closed, SOCKET_ERROR.
int WsaRecv(SOCKET s, void* buffer, int length, int flags);
int WsaShutdown(SOCKET s, int direction);
int WsaCloseSocket(SOCKET s);
// SO_SNDTIMEO or SO_RCVTIMEO (send true/false) in milliseconds, as a timeval.
int WsaSetTimeout(SOCKET s, bool send, std::uint32_t milliseconds);

// inet_addr: the address in network order, WSA_INADDR_NONE for text that is not dotted IPv4.
std::uint32_t WsaInetAddr(const char* text);

// A deep copy of one lookup's answer.
struct WsaHostEntry {
    std::string name;
    std::vector<std::string> aliases;
    std::uint16_t addressType = WSA_AF_INET;
    std::uint16_t addressLength = 4;
    std::vector<std::vector<std::uint8_t>> addresses;
};

// getaddrinfo(AF_INET); false with WSAHOST_NOT_FOUND and the like as the last error.
bool WsaLookupName(const char* name, WsaHostEntry& out);
// getnameinfo of an IPv4 address (NI_NAMEREQD); false when it has no name.
bool WsaLookupAddress(const std::uint8_t* address, int length, int type, WsaHostEntry& out);

} // namespace platform
