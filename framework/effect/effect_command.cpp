#include "framework/effect/effect_command.h"

#include "framework/core/exception.h"

namespace bren {

char FrameLetterOf(const std::string& name)
{
    return !name.empty() && name.back() == 'L' ? kLocalFrame : kWorldFrame;
}

EffectCommandRef CEffectCommand::Clone() const
{
    throw Common::CException("Invalid Call", "na", 0);
}

bool CEffectCommand::Attach(CEffectDefinition&)
{
    return true;
}

CEffectCommandRegistry::CEffectCommandRegistry()
{
    // Stand-in: the built-in prototypes are registered here as their command families are
    // built (flow, appearance, motion, orientation and scale, smash and polygon pieces,
    // billboards); until then only the game's own commands are registered.
}

bool CEffectCommandRegistry::Register(const std::string& name, const EffectCommandRef& prototype)
{
    if (!prototype)
        return false;
    return commands_.emplace(name, prototype).second;
}

EffectCommandRef CEffectCommandRegistry::Create(const CMtaRow& record, CStream& stream, std::uint32_t,
                                                const std::string& name) const
{
    auto it = commands_.find(name);
    if (it == commands_.end())
        return EffectCommandRef();
    return it->second->Create(record, stream);
}

} // namespace bren
