// libFuzzer harness: arbitrary text read back as a rule export, as saves and other users' items
// carry it. The first byte chooses whether the rest is the export text itself (bit 0 clear) or
// a document the harness packs first (bit 0 set), so that the loader is reached as often as the
// decoder. The rules land on a definition with actions; nothing of the text may run: linking
// afterwards aborts on any script. A media name that the text might decode to is served with a
// script, which would then run. An accepted program must pass the editor's checks and come back
// unchanged through the writer; a refused one must leave the definition as it was.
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

std::string Exported(const thv::CAiml& definition)
{
    bren::XmlNodeRef out;
    std::string text;
    definition.WriteXml(out, &text);
    return text;
}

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
                    "<scheme index='0'><if type='rate' op='and' param='5'/><do type='chase' param='2'/></scheme></aiml>");
    // The second byte's low bits give the capacity, so programs both pass and fail its check.
    definition.SetRulePointCapacity(size > 1 ? data[1] & 0x3F : 0);
    const std::string before = Exported(definition);
    if (!definition.ImportRules(text)) {
        // A refused program leaves the definition as it was.
        if (Exported(definition) != before)
            std::abort();
        return 0;
    }
    definition.SetupMoveMotions();
    if (definition.CountRulePoints() > definition.GetRulePointCapacity())
        std::abort();
    for (std::int32_t i = 0; i < definition.RuleCount(); ++i) {
        const thv::AiSchemeRef rule = definition.GetRule(i);
        if (rule.empty() || !thv::IsEditableAiRule(definition, *rule))
            std::abort();
        for (const thv::SchemeNodeRef& node : rule->GetConditions())
            (void)node->GetLabel(&definition);
        for (const thv::SchemeCommandRef& command : rule->GetCommands())
            (void)command->GetLabel();
    }
    // What the writer makes of an accepted program reads back into the same text.
    const std::string exported = Exported(definition);
    // A document without rules leaves an empty program, which exports nothing.
    if (exported.empty()) {
        if (definition.RuleCount() != 0)
            std::abort();
        return 0;
    }
    thv::CAiml again(definition);
    if (!again.ImportRules(exported) || Exported(again) != exported)
        std::abort();
    return 0;
}
