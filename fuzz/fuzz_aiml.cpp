// libFuzzer harness: arbitrary bytes read as an AI definition. The first byte chooses the mode
// (bit 0: rules only, as for text from saves and items) and whether a declaration is put in
// front (bit 1). The input after a zero byte is served as "other.aiml", so "src" chains, also
// ones that return to themselves, are reached. A rules-only load is then linked, and any script
// it would run aborts the run. A full load is not linked; the only scripts that run are those of
// a "src" definition, which its own construction links, and they are cut off after a bounded
// number of instructions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <lua.hpp>

#include "framework/core/exception.h"
#include "framework/script/lua_state.h"
#include "fuzz/fuzz_support.h"
#include "game/world/ai/aiml.h"

namespace {

fuzzsupport::MemoryFiles* g_files = nullptr;

void NoScriptMayRun(bren::CLuaState&) { std::abort(); }

void StopLongScripts(lua_State* L, lua_Debug*) { luaL_error(L, "too long"); }

void NoLibraries(bren::CLuaState& state) { lua_sethook(state.GetState(), &StopLongScripts, LUA_MASKCOUNT, 100000); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_files = fuzzsupport::MountMemoryFiles("aiml");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool rulesOnly = (data[0] & 1) != 0;
    const bool declare = (data[0] & 2) != 0;
    auto [text, other] = fuzzsupport::SplitAtZero(data + 1, size - 1);
    g_files->files["other.aiml"] = other;
    if (declare)
        text = "<?xml version=\"1.0\"?>" + text;
    thv::CAiScheme::SetLibraryOpener(rulesOnly ? &NoScriptMayRun : &NoLibraries);
    try {
        thv::CAiml definition;
        definition.Load(text, rulesOnly);
        if (rulesOnly)
            definition.SetupMoveMotions();
        std::size_t sum = definition.GetActions().size() + definition.GetDirFixes().size();
        for (const auto& group : definition.GetSchemeGroups())
            for (const thv::AiSchemeRef& scheme : group.second)
                sum += static_cast<std::size_t>(scheme->CountEntries());
        bren::XmlNodeRef out;
        std::string exported;
        definition.WriteXml(out, &exported);
        (void)sum;
    } catch (const bren::Common::CException&) {
    }
    return 0;
}
