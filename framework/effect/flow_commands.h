#pragma once
// The flow commands: the definition's model ("TypeInfo") and view radius ("Clippable"), which
// act once at load and are dropped; frame jumps and holds ("SetTime", "Wait", "RandWait"); and
// further effects, on their own ("AddEffect") or as children ("AddChild").
#include <cstdint>

#include "framework/effect/effect_command.h"

namespace bren {

// Key 0 the model type word, keys 1.. its parameters (frame numbers serve as positions).
class CTypeInfoCommand final : public keyed_command<CTypeInfoCommand, CKeyString> {
public:
    bool Attach(CEffectDefinition& definition) override;
    void Apply(CEffect&, const CKeyString&) override {}
};

// The first key's value becomes the definition's view radius; a column without keys leaves it.
class CClippableCommand final : public keyed_command<CClippableCommand, CKeyFloat> {
public:
    bool Attach(CEffectDefinition& definition) override;
    void Apply(CEffect&, const CKeyFloat&) override {}
};

// Listed at every frame; at a key the frame counter jumps to the key (the next update runs
// key + 1).
class CSetTimeCommand final : public keyed_command<CSetTimeCommand, CKeyShort> {
public:
    bool HasKeyAt(std::uint16_t) const override { return true; }
    void Apply(CEffect& effect, const CKeyShort& value) override;
};

// Holds the keyed frame for the key's count of further updates (0: for good). Per effect: each
// copy keeps its own hold count over the shared keys.
class CWaitCommand final : public keyed_command<CWaitCommand, CKeyShort> {
public:
    EffectCommandRef Clone() const override;
    bool IsShared() const override { return false; }
    void Apply(CEffect& effect, const CKeyShort& value) override;

    std::uint16_t counter = 0;
};

// As "Wait" with a count drawn between the key's two values from the effect generator.
class CRandWaitCommand final : public keyed_command<CRandWaitCommand, CKeyShort2> {
public:
    EffectCommandRef Clone() const override;
    bool IsShared() const override { return false; }
    void Apply(CEffect& effect, const CKeyShort2& value) override;

    std::uint16_t counter = 0;
};

// Starts the listed effects as top-level effects of the manager at this effect's place.
class CAddEffectCommand final : public keyed_command<CAddEffectCommand, CKeyIntList> {
public:
    void Apply(CEffect& effect, const CKeyIntList& value) override;
};

// Starts the listed effects as children of this effect.
class CAddChildCommand final : public keyed_command<CAddChildCommand, CKeyIntList> {
public:
    void Apply(CEffect& effect, const CKeyIntList& value) override;
};

// Registers the flow commands in their registry order.
void RegisterFlowCommands(CEffectCommandRegistry& registry);

} // namespace bren
