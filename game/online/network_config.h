#pragma once
// Where the online service lives: the main server, used by every request that names no host,
// and the bulletin-board servers. Built-in values, changed by the optional "network.ini" beside
// the executable:
//
//   [MAIN]  name, host, uri           the main server (all three, or it stays built in)
//   [BBS]   nameNN, hostNN, uriNN     board server NN, 00 to 19, after the built-in one
//
// A host may carry ":port" (80 when none). The limits of an exchange are the build's own, not the
// file's.
#include <cstdint>
#include <string>
#include <vector>

namespace thv {

// The build's own service; a host that never resolves, so a build whose "network.ini" names no
// service fails its requests cleanly instead of reaching a stranger's server.
inline constexpr const char* kBuiltInServerName = "Thornvast Online";
inline constexpr const char* kBuiltInServerHost = "thornvast.invalid";
inline constexpr const char* kMainServerPath = "/cgi/thv/thv.cgi";
inline constexpr const char* kBbsServerPath = "/cgi/thv/bbs/bbs.cgi";

class CServerEntry {
public:
    CServerEntry() = default;
    // By reference: GCC 12 warns falsely on moving the short temporaries this is built from.
    CServerEntry(const std::string& name, const std::string& host, const std::string& path)
        : name(name), host(host), path(path)
    {
    }
    void Set(const std::string& newName, const std::string& newHost, const std::string& newPath)
    {
        name = newName;
        host = newHost;
        path = newPath;
    }
    // A display name of 2 to 20 bytes, a host and a path.
    bool IsValid() const { return name.size() >= 2 && name.size() <= 20 && !host.empty() && !path.empty(); }

    std::string name; // shown to the player (Shift-JIS)
    std::string host; // host name or dotted address, optionally ":port"
    std::string path; // the service program on that host, the request target
};

class CNetworkConfig {
public:
    CNetworkConfig();

    // Reads "network.ini" from the executable's folder.
    bool Load();
    // The same from the given file: the board list restarts with the built-in server; false
    // (defaults kept, nothing logged) when the file cannot be read; otherwise the valid entries
    // are taken and the list is written to the log.
    bool Load(const std::string& path);

    const CServerEntry& GetMain() const { return main_; }
    const std::vector<CServerEntry>& GetBbsServers() const { return bbs_; }

    // The send and receive time-out of one call (60000 ms) and the deadline of a whole exchange
    // (the HTTP client's), taken by each request when it is made.
    std::uint32_t GetCallTimeoutMs() const { return callTimeoutMs_; }
    std::uint32_t GetDeadlineMs() const { return deadlineMs_; }
    void SetLimits(std::uint32_t callTimeoutMs, std::uint32_t deadlineMs)
    {
        callTimeoutMs_ = callTimeoutMs;
        deadlineMs_ = deadlineMs;
    }

private:
    void LogServers() const;

    CServerEntry main_;
    std::vector<CServerEntry> bbs_;
    std::uint32_t callTimeoutMs_;
    std::uint32_t deadlineMs_;
};

} // namespace thv
