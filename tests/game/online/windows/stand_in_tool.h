#pragma once
// The stand-in service tool run beside a program check: on an ephemeral port, serving a folder
// of reply templates and recording what it was sent; it ends after its number of requests or
// ninety seconds.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

namespace onlinetest {

inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class StandInService {
public:
    // Without a replies folder, the tool's own templates.
    explicit StandInService(const std::filesystem::path& dir, int requests = 1,
                            const std::filesystem::path& replies = std::filesystem::path())
        : dir_(dir)
    {
        const std::filesystem::path templates =
            replies.empty() ? thvtest::SourceDir() / "tools" / "netservice" / "replies" : replies;
        const std::string command = (thvtest::ToolsDir() / "netservice").string() + " --port 0 --requests " +
                                    std::to_string(requests) + " --seconds 90 --replies " + templates.string() +
                                    " --record " + Record().string() + " --port-file " + (dir_ / "port").string() +
                                    " >" + (dir_ / "service.txt").string();
        tool_ = std::jthread([this, command] { status_ = std::system(command.c_str()); });
        for (int i = 0; i < 400 && ReadText(dir_ / "port").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const std::string port = ReadText(dir_ / "port");
        port_ = port.substr(0, port.find('\n'));
    }
    const std::string& Port() const { return port_; }
    std::filesystem::path Record() const { return dir_ / "record.txt"; }
    // Waits for the tool to end; its exit status.
    int Join()
    {
        tool_.join();
        return status_;
    }

private:
    std::filesystem::path dir_;
    std::string port_;
    int status_ = -1;
    std::jthread tool_;
};

} // namespace onlinetest
