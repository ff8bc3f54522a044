#pragma once
// Doubles for the action tests: a probe action that writes what happens to it into a journal,
// a character owner whose level, side, scene, brain target and effects the test sets and reads,
// a visual that records the motions it starts, and a set-up binding "act.probe" that appends
// probes through CActNode::Append.
#include "tests/support/rigged_visual.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/core/random.h"
#include "framework/io/archive.h"
#include "game/world/action/acml.h"
#include "game/world/action/act_node.h"
#include "game/world/action/action.h"
#include "game/world/characters/character.h"
#include "tests/game/app/boot_fixture.h"

namespace actiontest {

using Journal = std::vector<std::string>;

// An action that lives for a number of steps and notes every operation as "<name> <op>".
class Probe : public thv::CAction {
public:
    Probe(std::string name, Journal* journal, std::int32_t kind = thv::kNoActionKind)
        : CAction(kind), name(std::move(name)), journal(journal)
    {
    }
    Probe(const Probe& other) = default;

    CAction* Clone() const override { return new Probe(*this); }
    const thv::IconNamesRef& GetIcons() const override { return icons; }
    std::int32_t GetId() const override { return id; }
    bool IsAlive() const override { return life > 0; }
    void Cancel(thv::CCharacter*) override { Note("Cancel"); }
    bool KeepsOnDamage(thv::CCharacter*) override { return keepsOnDamage; }
    void Start(thv::CCharacter*) override { Note("Start"); }
    void OnEnterScene(thv::CCharacter*) override { Note("Enter"); }
    void End(thv::CCharacter*) override
    {
        Note("End");
        life = 0;
    }
    void OnLeaveScene(thv::CCharacter*) override { Note("Leave"); }
    bool OnHit(thv::CCharacter*, std::int32_t, thv::CHit*, bool) override
    {
        Note("Hit");
        return acceptsHit;
    }
    void Step(thv::CCharacter*, const thv::CActionPosition* position) override
    {
        Note(position ? "Step@" : "Step");
        --life;
        if (onStep)
            onStep();
    }
    std::int32_t GetLevel() const override { return level; }

    void Note(const char* op)
    {
        if (journal)
            journal->push_back(name + " " + op);
    }

    std::string name;
    Journal* journal;
    std::int32_t life = 1000;
    std::int32_t id = 0;
    std::int32_t level = -1;
    bool keepsOnDamage = true;
    bool acceptsHit = true;
    thv::IconNamesRef icons;
    std::function<void()> onStep;
};

inline thv::ActionRef MakeProbe(const std::string& name, Journal* journal, std::int32_t kind = thv::kNoActionKind,
                                std::int32_t life = 1000)
{
    auto* probe = new Probe(name, journal, kind);
    probe->life = life;
    return thv::ActionRef(probe);
}

using FakeVisual = thvtest::RiggedVisual;

// A character whose scene is a plain list of other doubles.
class Owner : public thv::CCharacter {
public:
    explicit Owner(std::int32_t side = 1, std::int32_t level = 1) : CCharacter(side), visual(new FakeVisual())
    {
        SetLevel(level);
        SetVisual(visual);
    }

    void SetLevel(std::int32_t level) { GetParamBlock().GetSlot(thv::kStatLevel).base = level; }
    FakeVisual& Visual() { return static_cast<FakeVisual&>(*visual); }

    void Step() override { GetActionList().Update(); }
    void StepMotion() override {}
    bool HasAttackEffects() override { return false; }
    bool HasAttackHits() override { return false; }
    bool HasAttackSounds() override { return false; }
    bool HasAttackVoices() override { return false; }
    thv::CWaitTimer& GetWaitTimer() override { return timer; }
    void Reset() override { ++resets; }
    thv::WorldObjectEntry GetBrainTarget() override { return brainTarget; }
    void StartEffectAlt(std::int32_t number, float, std::int32_t) override { effects.push_back(number); }
    std::vector<thv::CCharacter*> GetSceneCharacters() override { return scene ? *scene : std::vector<thv::CCharacter*>{}; }

    thv::VisualRef visual;
    thv::CWaitTimer timer;
    int resets = 0;
    thv::WorldObjectEntry brainTarget;
    std::vector<std::int32_t> effects;
    std::vector<thv::CCharacter*>* scene = nullptr;
};

// "act.probe(name[, life[, id]])" appends a probe to the node in "g_act"; the probes share
// ProbeJournal().
inline Journal& ProbeJournal()
{
    static Journal journal;
    return journal;
}

inline int ProbeBinding(lua_State* L)
{
    lua_getfield(L, LUA_GLOBALSINDEX, "g_act");
    auto* node = static_cast<thv::CActNode*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    auto* probe = new Probe(luaL_checkstring(L, 1), &ProbeJournal());
    probe->life = static_cast<std::int32_t>(luaL_optinteger(L, 2, 1000));
    probe->id = static_cast<std::int32_t>(luaL_optinteger(L, 3, 0));
    thv::CActNode::Append(node, thv::ActionRef(probe));
    return 0;
}

inline const luaL_Reg kProbeBindings[] = {{"probe", &ProbeBinding}, {nullptr, nullptr}};

// A definition whose set-up scripts also have "act.probe".
class ProbeAcml : public thv::CAcml {
public:
    explicit ProbeAcml(const std::string& source, std::uint32_t flags = 0) : CAcml(source, flags, kProbeBindings) {}
};

// A fresh installation (log, mount list serving "defs\"); an empty probe journal.
class ActionTest : public boottest::BootTest {
protected:
    void SetUp() override
    {
        BootTest::SetUp();
        std::filesystem::create_directories(Path("defs"));
        bren::ref_object<bren::CArchive> folder(new bren::CArchive());
        folder->GetFallback().AddFolder(bren::GetModuleDirectory() + "defs\\", "*");
        thv::GetMountList()->Add(bren::ProviderRef(folder));
        ProbeJournal().clear();
        bren::SeedRandom(4357);
    }
};

} // namespace actiontest
