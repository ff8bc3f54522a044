#pragma once
// The stand-in online service tool (build/tools/netservice) on an ephemeral loopback port, for
// program checks whose copy's network.ini names it: it serves the replies of a folder (by default
// the tool's templates) and records what it was sent.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

namespace thvtest {

class StandInService {
public:
    // Runs in `dir` until it has answered `requests` requests or ten minutes have passed (a
    // bound beyond any run's limit: a loaded machine must not end the service before the run).
    explicit StandInService(const std::filesystem::path& dir, int requests = 1,
                            const std::filesystem::path& replies = SourceDir() / "tools" / "netservice" / "replies")
        : dir_(dir)
    {
        const std::string command = (ToolsDir() / "netservice").string() + " --port 0 --requests " +
                                    std::to_string(requests) + " --seconds 600 --replies " + replies.string() +
                                    " --record " + Record().string() + " --port-file " + (dir_ / "port").string() +
                                    " >" + (dir_ / "service.txt").string();
        tool_ = std::jthread([this, command] { status_ = std::system(command.c_str()); });
        for (int i = 0; i < 400 && Read(dir_ / "port").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const std::string port = Read(dir_ / "port");
        port_ = port.substr(0, port.find('\n'));
    }
    const std::string& Port() const { return port_; }
    std::filesystem::path Record() const { return dir_ / "record.txt"; }
    // What the tool recorded so far.
    std::string Recorded() const { return Read(Record()); }
    // Waits for the tool to end; its exit status.
    int Join()
    {
        tool_.join();
        return status_;
    }
    // A file's bytes; empty when there is none.
    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path dir_;
    std::string port_;
    int status_ = -1;
    std::jthread tool_;
};

} // namespace thvtest
