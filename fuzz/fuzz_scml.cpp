// libFuzzer harness: arbitrary text as a chapter list, read and searched as the chapter select
// and "endChapter" do.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/core/exception.h"
#include "game/mission/scml.h"
#include "fuzz/fuzz_support.h"

namespace {
fuzzsupport::MemoryFiles* g_files = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_files = fuzzsupport::MountMemoryFiles("scml");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    if (!text.empty() && text[0] != '<')
        text = "<?xml version=\"1.0\"?>" + text;
    g_files->files["story.scml"] = text;
    try {
        const thv::CScml scml("story.scml");
        for (const thv::ChapterRef& chapter : scml)
            (void)scml.FindChapter(chapter->index);
        (void)scml.FindChapter(-1);
    } catch (const bren::Common::CException&) {
        // "Failed Load:" and "NotFound:": the reader's documented throws.
    }
    return 0;
}
