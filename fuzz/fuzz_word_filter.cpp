// libFuzzer harness: the three forbidden-name lists read from arbitrary bytes, then the user-name
// test over an arbitrary name. Input: three length bytes (chars, names, words), the three lists,
// the rest is the name.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/io/mount_list.h"
#include "framework/io/stream.h"
#include "game/online/word_filter.h"
#include "game/resource/media.h"

namespace {

// Serves the lists of the current input from memory.
class CListProvider : public bren::CResourceProvider {
public:
    std::map<std::string, std::string> files;

    std::string Resolve(const std::string& name) override { return files.count(name) ? name : std::string(); }
    bren::StreamRef Open(const std::string& name) override
    {
        auto it = files.find(name);
        if (it == files.end())
            return bren::StreamRef();
        return bren::StreamRef(new bren::CMemoryStream(it->second.data(), static_cast<DWORD>(it->second.size()),
                                                        bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED));
    }
};

CListProvider* Provider()
{
    static CListProvider* provider = [] {
        auto* p = new CListProvider();
        thv::GetMountList() = bren::ref_object<bren::CMountList>(new bren::CMountList());
        thv::GetMountList()->Add(bren::ProviderRef(p));
        return p;
    }();
    return provider;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const char* names[] = {"PRH_Char.txt", "PRH_Name.txt", "PRH_Word.txt"};
    CListProvider* provider = Provider();
    provider->files.clear();
    std::size_t at = 3;
    for (int i = 0; i < 3; ++i) {
        std::size_t length = data[i];
        if (length == 255)
            continue; // this list is missing
        length = length < size - at ? length : size - at;
        provider->files[names[i]].assign(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    const std::string name(reinterpret_cast<const char*>(data + at), size - at);

    thv::LoadWordFilter();
    for (const auto* list : {&thv::GetForbiddenNames(), &thv::GetForbiddenWords()})
        for (const std::string& entry : *list)
            if (entry.empty())
                __builtin_trap();

    const std::string answer = thv::CheckUserName(name);
    // Only a name of 4 to 18 bytes can pass, and every refusal is a text.
    if (answer.empty() && (name.size() < 4 || name.size() > 18))
        __builtin_trap();
    thv::CheckNameChars(name);
    thv::CheckWordList(name);
    return 0;
}
