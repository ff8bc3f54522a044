#pragma once
// One blocking TCP socket, IPv4 addresses from host text with serialised look-ups, and the names
// of WinSock error codes.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/lock.h"
#include "platform/net/winsock.h"

namespace bren {

using platform::INVALID_SOCKET;
using platform::SOCKET;
using platform::SOCKET_ERROR;
using platform::WSAGetLastError;

// Where received bytes go. Write answers whether the bytes were stored.
class CReceiveSink {
public:
    virtual ~CReceiveSink() = default;
    virtual bool Write(const void* bytes, std::uint32_t length) = 0;
};

// Collects the bytes of a reply; refuses (with WSAETIMEDOUT as the error) past its limit, so a
// peer cannot make the game hold an unbounded reply.
class CReceiveBuffer : public CReceiveSink {
public:
    explicit CReceiveBuffer(std::size_t limit = static_cast<std::size_t>(-1)) : limit_(limit) {}
    bool Write(const void* bytes, std::uint32_t length) override;
    const std::string& GetData() const { return data_; }

private:
    std::string data_;
    std::size_t limit_;
};

class CSocket {
public:
    CSocket() = default;
    virtual ~CSocket();
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    SOCKET Create();
    // The address's 4 bytes and port; the WinSock result (0 or SOCKET_ERROR).
    int Connect(const std::uint8_t address[4], std::uint16_t port);
    // 0, or -1 as soon as one send fails.
    int SendAll(const void* data, std::uint32_t length);
    int Shutdown(int direction);
    // Shuts the send side when connected, then closes the handle; 0 when there was none.
    int Close();
    // 0 when the peer closed; SOCKET_ERROR on an error or when the sink refused bytes.
    int ReceiveAll(CReceiveSink& sink, int flags, std::uint32_t pieceSize);
    // As ReceiveAll into a fresh buffer of at most limit bytes; out gets the bytes on success.
    int ReceiveUntilClosed(std::string& out, int flags, std::uint32_t pieceSize,
                           std::size_t limit = static_cast<std::size_t>(-1));

    SOCKET GetHandle() const { return handle_; }
    bool IsConnected() const { return connected_; }
    // Bounds every later receive by this point in time (the per-call time-out still applies);
    // a receive past it fails with WSAETIMEDOUT.
    void SetDeadline(std::chrono::steady_clock::time_point deadline, std::uint32_t perCallMs);

private:
    SOCKET handle_ = INVALID_SOCKET;
    bool connected_ = false;
    bool hasDeadline_ = false;
    std::chrono::steady_clock::time_point deadline_{};
    std::uint32_t perCallMs_ = 0;
};

// A deep copy of one host look-up.
using CHostEntry = platform::WsaHostEntry;

// The two process-wide look-up locks (name and address look-ups).
CCriticalSection& GetNameLookupLock();
CCriticalSection& GetAddressLookupLock();

bool ResolveHostName(const std::string& name, CHostEntry& out);
bool ResolveHostAddress(const std::uint8_t* address, int length, int type, CHostEntry& out);

class CSocketAddress {
public:
    // The host may carry ":port", which replaces the given port. False (last error set) when the
    // name does not resolve or the port is not a number from 1 to 65535.
    bool Set(const std::string& host, std::uint16_t port, bool reverseLookup);

    bool IsValid() const { return valid_; }
    const std::uint8_t* GetAddress() const { return address_; }
    std::uint16_t GetPort() const { return port_; }

private:
    std::uint8_t address_[4] = {};
    std::uint16_t port_ = 0;
    bool valid_ = false;
};

// The constant name of a WinSock error code; "WSANOERR" for 0, "unknown" for other codes.
const char* GetWsaErrorName(int code);

} // namespace bren
