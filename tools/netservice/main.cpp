// netservice: the stand-in online service on this machine's loopback address, for trying the
// game's online windows without the real service. See tools/README.md.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "tools/netservice/loopback_server.h"

namespace {

int Usage()
{
    std::cerr << "usage: netservice [--port N] [--replies DIR] [--requests N] [--seconds S] [--record FILE]\n"
                 "                  [--port-file FILE]\n";
    return 2;
}

// Only plain mode names pick a file: no separators, no dots, nothing that leaves the folder.
bool IsPlainName(const std::string& name)
{
    if (name.empty() || name.size() > 32)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The request as recorded: a "pass" field's value is never stored.
std::string Masked(const std::string& request)
{
    std::string out = request;
    const std::string marker = "name=\"pass\"\r\n\r\n";
    std::size_t at = out.find(marker);
    if (at != std::string::npos) {
        at += marker.size();
        std::size_t end = out.find("\r\n", at);
        out.replace(at, (end == std::string::npos ? out.size() : end) - at, "*");
    }
    std::size_t query = out.find("pass=");
    std::size_t lineEnd = out.find("\r\n");
    if (query != std::string::npos && query < lineEnd && (out[query - 1] == '?' || out[query - 1] == '&')) {
        std::size_t end = out.find_first_of("& ", query);
        out.replace(query + 5, end - query - 5, "*");
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    long port = 18080, requests = 100, seconds = 600;
    std::string replies, record, portFile;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        std::string value = argv[++i];
        if (arg == "--port")
            port = std::strtol(value.c_str(), nullptr, 10);
        else if (arg == "--replies")
            replies = value;
        else if (arg == "--requests")
            requests = std::strtol(value.c_str(), nullptr, 10);
        else if (arg == "--seconds")
            seconds = std::strtol(value.c_str(), nullptr, 10);
        else if (arg == "--record")
            record = value;
        else if (arg == "--port-file")
            portFile = value;
        else
            return Usage();
    }
    if (port < 0 || port > 65535 || requests < 1 || seconds < 1 || seconds > 86400)
        return Usage();

    thvnet::LoopbackServer server;
    if (!server.Open(static_cast<std::uint16_t>(port))) {
        std::cerr << "netservice: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::cout << "netservice: listening on 127.0.0.1:" << server.Port() << std::endl;
    if (!portFile.empty())
        std::ofstream(portFile) << server.Port() << "\n";

    std::size_t count = 0;
    std::map<std::string, int> modeCounts;
    server.Serve(
        [&](const std::string& request) {
            ++count;
            if (!record.empty())
                std::ofstream(record, std::ios::binary | std::ios::app)
                    << "=== request " << count << " ===\n" << Masked(request) << "\n";
            std::string mode = thvnet::LoopbackServer::Field(request, "mode");
            std::string xml;
            if (IsPlainName(mode) && !replies.empty()) {
                // The mode's nth request and those after it may have a reply of their own:
                // "r@3.xml", else "r@2.xml", before all others.
                for (int n = ++modeCounts[mode]; xml.empty() && n >= 2; --n)
                    xml = ReadFile(replies + "/" + mode + "@" + std::to_string(n) + ".xml");
            }
            if (xml.empty() && IsPlainName(mode) && !replies.empty()) {
                // A mode with a type (and a page) may have a reply of its own: "rgc_d0.xml", then
                // "rgc_d.xml", then "rgc.xml". A command with its first row stands in for them:
                // "arena_get0.xml", "arena_get.xml".
                std::string type = thvnet::LoopbackServer::Field(request, "type");
                std::string page = thvnet::LoopbackServer::Field(request, "page");
                if (type.empty()) {
                    type = thvnet::LoopbackServer::Field(request, "cmd");
                    page = thvnet::LoopbackServer::Field(request, "begin");
                }
                if (IsPlainName(type) && IsPlainName(page))
                    xml = ReadFile(replies + "/" + mode + "_" + type + page + ".xml");
                if (xml.empty() && IsPlainName(type))
                    xml = ReadFile(replies + "/" + mode + "_" + type + ".xml");
                if (xml.empty())
                    xml = ReadFile(replies + "/" + mode + ".xml");
            }
            if (xml.empty())
                xml = IsPlainName(mode) && replies.empty() ? "<response><result code=\"success\"/></response>\n"
                                                           : "<response><result code=\"bad_query\"/></response>\n";
            return thvnet::Answer{thvnet::XmlReply(xml)};
        },
        static_cast<int>(requests), static_cast<int>(seconds * 1000));
    std::cout << "netservice: served " << count << " request(s)" << std::endl;
    return 0;
}
