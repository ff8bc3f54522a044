/*
 * Turns the column names of effect records into commands. The registry's constructor has each
 * command family register its prototypes, and Create finds the one for a column's name and lets it
 * read the column into a new command. The base class defaults suit shared commands that need
 * nothing from the definition.
 */
#include "framework/effect/effect_command.h"

#include "framework/core/exception.h"
#include "framework/effect/appearance_commands.h"
#include "framework/effect/billboard_commands.h"
#include "framework/effect/flow_commands.h"
#include "framework/effect/motion_commands.h"
#include "framework/effect/orientation_commands.h"
#include "framework/effect/smash_commands.h"

namespace bren {

char FrameLetterOf(const std::string& name)
{
    // The empty test comes first, since back() on an empty string is undefined. "MoveL" gives 'L',
    // "Move" gives 'W'.
    return !name.empty() && name.back() == 'L' ? kLocalFrame : kWorldFrame;
}

EffectCommandRef CEffectCommand::Clone() const
{
    throw Common::CException("Invalid Call");
}

bool CEffectCommand::Attach(CEffectDefinition&)
{
    return true;
}

CEffectCommandRegistry::CEffectCommandRegistry()
{
    RegisterFlowCommands(*this);
    RegisterAppearanceCommands(*this);
    RegisterSmashCommand(*this);
    RegisterMotionCommands(*this);
    RegisterOrientationCommands(*this);
    RegisterPolygonCommands(*this);
    RegisterBillboardCommands(*this);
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
    // CEffectDefinition::Load skips the column on this empty result.
    if (it == commands_.end())
        return EffectCommandRef();
    return it->second->Create(record, stream);
}

} // namespace bren
