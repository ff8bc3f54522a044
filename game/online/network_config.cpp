/*
 * Holds the addresses of the main server and the board servers and reads them from an ini file.
 * The constructor sets the main server and the time limits, while the board list stays empty until
 * Load puts the built-in server in front. Load takes entries one by one, so a bad one costs only
 * itself, and logs the result.
 */
#include "game/online/network_config.h"

#include <ostream>

#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/core/text.h"
#include "framework/io/ini.h"
#include "framework/net/http.h"

namespace thv {

namespace {

constexpr int kBbsSlots = 20;
constexpr std::uint32_t kCallTimeoutMs = 60000;

void LogEntry(std::ostream& log, const std::string& title, const CServerEntry& e)
{
    log << title << "\n"
        << " name:" << e.name << "\n"
        << " host:" << e.host << "\n"
        << " uri :" << e.path << "\n"
        << "\n";
    log.flush();
}

} // namespace

CNetworkConfig::CNetworkConfig()
    : main_(kBuiltInServerName, kBuiltInServerHost, kMainServerPath), callTimeoutMs_(kCallTimeoutMs),
      deadlineMs_(bren::CHttpClient::kDefaultDeadlineMs)
{
}

bool CNetworkConfig::Load() { return Load(bren::GetModuleDirectory() + "network.ini"); }

bool CNetworkConfig::Load(const std::string& path)
{
    bbs_.clear();
    bbs_.emplace_back(kBuiltInServerName, kBuiltInServerHost, kBbsServerPath);
    bren::CIni ini(path);
    if (!ini.Load())
        return false;

    std::string name, host, uri;
    // Each value must be present and not empty before the entry is even built; otherwise main_
    // keeps what it had.
    if (ini.GetString("MAIN", "name", name) && !name.empty() && ini.GetString("MAIN", "host", host) &&
        !host.empty() && ini.GetString("MAIN", "uri", uri) && !uri.empty()) {
        CServerEntry entry(name, host, uri);
        if (entry.IsValid())
            main_ = entry;
    }

    // Slots are independent, so gaps in the numbering do no harm: n = 3 reads "name03", "host03"
    // and "uri03".
    for (int n = 0; n < kBbsSlots; ++n) {
        const std::string digits = bren::FormatString("%02d", n);
        if (!ini.GetString("BBS", "name" + digits, name) || !ini.GetString("BBS", "host" + digits, host) ||
            !ini.GetString("BBS", "uri" + digits, uri))
            continue;
        CServerEntry entry(name, host, uri);
        if (!entry.IsValid())
            continue;
        bool duplicate = false;
        // A board repeats another when its name is the same, or its host and path together. The
        // built-in server is already in the list, so it wins over a file entry that matches it.
        for (const CServerEntry& e : bbs_)
            if (e.name == entry.name || (e.host == entry.host && e.path == entry.path))
                duplicate = true;
        if (!duplicate)
            bbs_.push_back(entry);
    }

    LogServers();
    return true;
}

void CNetworkConfig::LogServers() const
{
    std::ostream& log = bren::GetLogStream();
    LogEntry(log, "Main", main_);
    // Numbered by place in the list from 1, not by ini slot: "Bbs1" is the built-in server.
    for (std::size_t i = 0; i < bbs_.size(); ++i)
        LogEntry(log, "Bbs" + std::to_string(i + 1), bbs_[i]);
}

} // namespace thv
