// libFuzzer harness: arbitrary text as a document of "score" elements (a save's "hiscores" or an
// online reply), each read, its score lines decoded and written back in both forms; and the
// bytes themselves as an encoded detail text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/xml_reader.h"
#include "game/mission/score_record.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Reader : bren::CXmlReader {
    void OnStartElement(const char* name, const char** attributes) override
    {
        if (std::string(name) != "score" || ++count > 16)
            return;
        thv::CScoreRecord record;
        record.Read(*this, attributes);
        if (record.IsEmpty())
            return;
        (void)record.GetDetails();
        (void)record.GetTotal();
        (void)record.ToXml();
        (void)record.ToUploadXml(record.GetName());
    }
    int count = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::MountMemoryFiles("score");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Reader reader;
    reader.Parse(text.data(), static_cast<int>(text.size()), true);
    std::vector<thv::CScoreDetail> details;
    if (thv::DecodeScoreDetails(text, details))
        (void)thv::EncodeScoreDetails(details);
    return 0;
}
