// libFuzzer harness: arbitrary bytes opened as the name replacement table ("rrpl.tbl"), then
// looked up with a few names, each twice (the second lookup finds the record already read or
// tries an unreadable one again), and resolved from animation file names.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "game/world/visual/name_replace_table.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::UseTemporaryInstallRoot("name_replace"); // table reports go to a log there
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    bren::StreamRef stream(new bren::CMemoryStream(data, static_cast<DWORD>(size), GENERIC_READ, 0));
    if (stream->IsClosed())
        return 0;
    thv::CNameReplaceTable table;
    if (!table.Open(stream))
        return 0;
    const std::string names[] = {"", "a", "ab", "abc", "capsule", "capsule_b", std::string(254, 'k'),
                                 std::string(300, 'k')};
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string& name : names)
            table.Lookup(name);
    // Every key the file gave, found by halving (keys out of order may hide some).
    for (std::int32_t i = 0; i < table.Count() && i < 64; ++i) {
        const std::string key = table.Records()[static_cast<std::size_t>(i)].name;
        table.Lookup(key);
    }
    return 0;
}
