// libFuzzer harness: arbitrary text read back as a rule export, as saves and other users' items
// carry it. The first byte chooses whether the rest is the export text itself (bit 0 clear) or
// a document the harness packs first (bit 0 set), so that the loader is reached as often as the
// decoder. The rules land on a definition with actions; nothing of the text may run: linking
// afterwards aborts on any script. A media name that the text might decode to is served with a
// script, which would then run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/script/lua_state.h"
#include "fuzz/fuzz_support.h"
#include "game/app/compressed_text.h"
#include "game/world/ai/aiml.h"

namespace {

void NoScriptMayRun(bren::CLuaState&) { std::abort(); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::MemoryFiles* files = fuzzsupport::MountMemoryFiles("rule_import");
    files->files["x.aiml"] = "<?xml version=\"1.0\"?><aiml><scheme><if>x()</if><do>y()</do></scheme></aiml>";
    thv::CAiScheme::SetLibraryOpener(&NoScriptMayRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1)
        text = thv::EncodeCompressedText(text.data(), static_cast<std::int32_t>(text.size()), -1);
    thv::CAiml definition;
    definition.Load("<?xml version=\"1.0\"?><aiml><action key='hit' method='atk' range='2'/>"
                    "<action key='act1' method='bolt' trait='magic' charge='3'/>"
                    "<scheme index='0'><do type='chase' param='2'/></scheme></aiml>");
    if (definition.ImportRules(text)) {
        definition.SetupMoveMotions();
        bren::XmlNodeRef out;
        std::string exported;
        definition.WriteXml(out, &exported);
        (void)definition.CountRulePoints();
        for (const auto& group : definition.GetSchemeGroups())
            for (const thv::AiSchemeRef& scheme : group.second)
                for (const thv::SchemeCommandRef& command : scheme->GetCommands())
                    (void)command->GetLabel();
    }
    return 0;
}
