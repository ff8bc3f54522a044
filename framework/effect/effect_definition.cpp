#include "framework/effect/effect_definition.h"

#include "framework/effect/effect.h"
#include "framework/effect/effect_command.h"

namespace bren {

CEffectDefinition::~CEffectDefinition() = default;

void CEffectDefinition::AddCommand(const ref_object<CEffectCommand>& command)
{
    commands.push_back(command);
    sharedCommands.push_back(command.get());
    if (!command->IsShared()) {
        sharedCommands.back() = nullptr;
        perEffectIndices.push_back(static_cast<std::uint16_t>(sharedCommands.size() - 1));
    }
}

void CEffectDefinition::BuildFrameLists()
{
    frameLists.assign(frameCount, {});
    for (std::uint32_t f = 0; f < frameCount; ++f)
        for (std::size_t k = 0; k < commands.size(); ++k)
            if (commands[k]->HasKeyAt(static_cast<std::uint16_t>(f)))
                frameLists[f].push_back(static_cast<std::uint16_t>(k));
}

void CEffectDefinition::Instantiate(CEffect& effect) const
{
    effect.commandTable = sharedCommands;
    for (std::uint16_t k : perEffectIndices) {
        ref_object<CEffectCommand> copy = commands[k]->Clone();
        effect.clones.push_back(copy);
        effect.commandTable[k] = copy.get();
    }
    effect.frameLists = &frameLists;
}

} // namespace bren
