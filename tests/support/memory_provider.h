#pragma once
// Files served from memory by name, for loaders that read through a resource provider.
#include <map>
#include <string>
#include <vector>

#include "framework/io/mount_list.h"
#include "framework/io/stream.h"

namespace thvtest {

class MemoryProvider final : public bren::CResourceProvider {
public:
    std::string Resolve(const std::string& name) override { return files.count(name) ? name : std::string(); }
    bren::StreamRef Open(const std::string& name) override
    {
        auto it = files.find(name);
        if (it == files.end())
            return bren::StreamRef();
        ++opens[name];
        return bren::StreamRef(new bren::CMemoryStream(it->second.data(), DWORD(it->second.size()),
                                                       bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED));
    }
    std::map<std::string, std::vector<unsigned char>> files;
    std::map<std::string, int> opens; // per name, the opens that found the file
};

} // namespace thvtest
