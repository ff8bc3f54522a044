#pragma once
// A stub of the "ai" library for scheme build scripts: ai.mark(label) appends a marker command
// to the scheme under construction, ai.always() a condition that keeps every candidate. The
// markers record how often they were updated.
#include <lua.hpp>

#include <string>

#include "framework/script/lua_state.h"
#include "game/world/ai/ai_scheme.h"
#include "game/world/ai/aiml.h"

namespace aitest {

class MarkCommand : public thv::CSchemeCommand {
public:
    explicit MarkCommand(const std::string& label) : label(label) {}
    thv::SchemeCommandRef Clone() const override { return thv::SchemeCommandRef(new MarkCommand(label)); }
    std::uint8_t Update(thv::CAiBrain&, std::int32_t&) override { return thv::SCHEME_DONE; }
    std::string GetLabel() const override { return label; }
    std::string label;
};

inline int StubMark(lua_State* L)
{
    auto* scheme = static_cast<thv::CAiScheme*>(bren::GetScriptGlobal(L, "g_scheme", "mark"));
    if (!bren::GetScriptGlobal(L, "g_aiml", "mark") || !scheme)
        return 0;
    const char* label = lua_tostring(L, 1);
    scheme->AddCommand(thv::SchemeCommandRef(new MarkCommand(label ? label : "")));
    return 0;
}

inline int StubAlways(lua_State* L)
{
    auto* scheme = static_cast<thv::CAiScheme*>(bren::GetScriptGlobal(L, "g_scheme", "always"));
    if (!scheme)
        return 0;
    thv::AiConditionSpec record;
    record.type = thv::COND_DISTANCE;
    record.op = thv::OP_WORST;
    record.target = thv::TARGET_SELF;
    scheme->AddCondition(thv::MakeConditionNode(record));
    return 0;
}

inline void OpenStubLibrary(bren::CLuaState& state)
{
    static const luaL_Reg functions[] = {{"mark", &StubMark}, {"always", &StubAlways}, {nullptr, nullptr}};
    state.Register("ai", functions);
    state.Pop(1);
}

// Installs the stub for the life of the object.
struct StubLibrary {
    StubLibrary() { thv::CAiScheme::SetLibraryOpener(&OpenStubLibrary); }
    ~StubLibrary() { thv::CAiScheme::SetLibraryOpener(nullptr); }
};

// The labels of a command list, joined by ",".
inline std::string Labels(const thv::SchemeCommandList& commands)
{
    std::string text;
    for (const thv::SchemeCommandRef& c : commands)
        text += (text.empty() ? "" : ",") + c->GetLabel();
    return text;
}

} // namespace aitest
