#pragma once
// The headless character harness, for the tests of every character kind. It gives:
// - FakeScene: the map scene with its entity registry (AddEntity / RemoveEntity), flat ground
//   at y = 0 with a square hole, an optional line-of-sight wall (the plane x = wallX) and the
//   scene's effect journal on (GetSpawnedEffects, with node and owner);
// - FakeVisual: a rigged visual (nodes, spheres, scale) with a motion list by name, a current
//   motion and frame, the motion-list, attack-owner and voice names set by the test;
// - TestCharacter: a concrete character whose step runs the damage handler, its behaviour
//   tracks, its visual's frame and its action list, and that records the sounds and voices it
//   plays (the recording sound player), its returns to a basic motion, and takes a death
//   script, a steering device, a hero and a kind record from the test;
// - FakeBrain: target, hold count and re-plan answer set by the test, calls counted;
// - BehaviorFiles: writes behaviour files with tools/mtatool into a folder mounted as the
//   mount list, so that the behaviour cache finds them by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/input_device.h"
#include "framework/io/archive.h"
#include "framework/io/mount_list.h"
#include "framework/scene/animation_list.h"
#include "platform/window/joystick.h"
#include "game/resource/media.h"
#include "game/data/enemy_tables.h"
#include "game/online/countdown.h"
#include "game/world/characters/character.h"
#include "game/world/map/scene.h"
#include "game/world/motion/behavior_file.h"
#include "game/world/motion/behavior_track.h"
#include "tests/support/rigged_visual.h"
#include "tests/support/test_support.h"

namespace charharness {

class FakeScene : public thv::CScene {
public:
    FakeScene() { KeepEffectJournal(true); }

    bool QueryGround(thv::CMotionState& record) override
    {
        ++groundQueries;
        const D3DXVECTOR3 next = record.GetNextPosition();
        if (InHole(next.x, next.z))
            return false;
        record.groundPoint = D3DXVECTOR3(next.x, 0.0f, next.z);
        return true;
    }
    bool IsLineBlocked(const D3DXVECTOR3& from, const D3DXVECTOR3& direction, const thv::CGeography* = nullptr) override
    {
        ++lineQueries;
        if (!hasWall)
            return false;
        const float a = from.x - wallX;
        const float b = from.x + direction.x - wallX;
        return (a < 0.0f) != (b < 0.0f);
    }
    bool InHole(float x, float z) const
    {
        return x >= holeMin.x && x <= holeMax.x && z >= holeMin.y && z <= holeMax.y;
    }

    // The hole: x and z between the corners (x in .x, z in .y).
    D3DXVECTOR2 holeMin{10.0f, 10.0f};
    D3DXVECTOR2 holeMax{12.0f, 12.0f};
    bool hasWall = false;
    float wallX = 0.0f;
    int groundQueries = 0;
    int lineQueries = 0;
};

class FakeVisual : public thvtest::RiggedVisual {
public:
    // Motions by name in order; the first is current.
    void SetMotions(const std::vector<std::string>& names)
    {
        list.entries.clear();
        list.numbersByName.clear();
        for (const std::string& name : names) {
            list.numbersByName[name] = static_cast<DWORD>(list.entries.size());
            list.entries.emplace_back();
            list.entries.back().name = name;
        }
        current = names.empty() ? -1 : 0;
        frame = 0;
    }
    // Hangs the visual's node under its owner, as character visuals do.
    void OnAttach(thv::CWorldObject& owner) override
    {
        if (bren::CTransformNode* base = owner.GetBaseNode())
            base->AddChild(GetNode());
    }
    void OnDetach(thv::CWorldObject&) override { GetNode()->Detach(); }
    std::int32_t GetAnimationIndex() const override { return current; }
    std::int32_t GetFrame() const override { return frame; }
    const bren::CAnimationEntry& GetCurrentAnimation() const override
    {
        if (current < 0 || static_cast<std::size_t>(current) >= list.entries.size())
            throw bren::Common::CIndexOutOfBoundsException("out of Index");
        return list.entries[static_cast<std::size_t>(current)];
    }
    const thv::AnimationNameMap& GetAnimationNameMap() const override { return list.numbersByName; }
    const bren::CAnimationEntry* FindAnimation(const std::string& name) const override
    {
        auto it = list.numbersByName.find(name);
        return it == list.numbersByName.end() ? nullptr : &list.entries[it->second];
    }
    void SetAnimationByName(const std::string& name, std::int32_t start) override
    {
        RiggedVisual::SetAnimationByName(name, start);
        auto it = list.numbersByName.find(name);
        if (it == list.numbersByName.end())
            return;
        current = static_cast<std::int32_t>(it->second);
        frame = start;
    }
    void SetFrame(std::int32_t f) override { frame = f; }
    bool StepFrame(bool) override
    {
        ++frame;
        return true;
    }
    bool TakeAnimationToggle() override
    {
        toggle = pendingToggle;
        return toggle;
    }
    bool GetAnimationToggle() const override { return toggle; }
    const std::string& GetMainAnimationName() const override { return motionList; }
    std::string GetResolvedAnimationName() const override { return attackOwner; }
    const std::string& GetVoiceboxName() const override { return voicebox; }
    const std::string& GetVoiceName() const override { return voice; }

    bren::CAnimationList list;
    std::int32_t current = -1;
    std::int32_t frame = 0;
    std::string motionList;
    std::string attackOwner;
    std::string voicebox;
    std::string voice;
    bool pendingToggle = false;
    bool toggle = false;
};

// A fake visual with one push sphere of the radius at its owner (the AI's gap between bodies
// reads it) and the given motions.
class BodyVisual : public FakeVisual {
public:
    explicit BodyVisual(float radius = 0.4f, const std::vector<std::string>& motions = {"stand"})
    {
        push.push_back(thv::CSphere(-2, radius, D3DXVECTOR3(0, 0, 0)));
        SetMotions(motions);
    }
    std::vector<thv::CSphere>& GetPushSpheres() override { return push; }
    std::vector<thv::CSphere> push;
};

class FakeBrain : public thv::CAiBrain {
public:
    using CAiBrain::CAiBrain;
    std::int32_t Update() override
    {
        ++replans;
        return replanAnswer;
    }
    void SetState(std::int32_t state) override { states.push_back(state); }
    std::int32_t RandomDelay() override { return holdCount; }

    int replans = 0;
    std::int32_t replanAnswer = 0;
    std::int32_t holdCount = 0;
    std::vector<std::int32_t> states;
};

class TestCharacter : public thv::CCharacter {
public:
    explicit TestCharacter(std::int32_t side = 1, std::uint8_t idKind = 2)
        : CCharacter(idKind, 0, side), visual(new FakeVisual()), brain(new FakeBrain(this)), device(2)
    {
        SetBrain(thv::BrainRef(brain));
        GetVisual(); // the world object's own plain visual until the test sets this one
    }

    // Puts the fake visual on (after the test set its names and motions).
    FakeVisual& Rig()
    {
        SetVisual(thv::VisualRef(visual));
        return Visual();
    }
    FakeVisual& Visual() { return *visual; }

    void Step() override { StepMotion(); }
    void StepMotion() override
    {
        if (!GetDamageHandler().Update())
            return;
        if (!GetBehaviorTracks().empty())
            GetBehaviorTracks()->Run(*this);
        GetVisual()->StepFrame(true);
        GetActionList().Update();
    }
    thv::CCountdown& GetCountdown() override { return countdown; }
    std::uint32_t GetKindFlags() override { return kindFlags ? *kindFlags : CCharacter::GetKindFlags(); }
    std::int32_t GetRouteLevel() override { return routeLevel; }
    bool HasExtraState(std::int32_t id) override
    {
        for (std::int32_t state : extraStates)
            if (state == id)
                return true;
        return CCharacter::HasExtraState(id);
    }
    std::int32_t GetStatRank(std::uint32_t statKey) override
    {
        for (const auto& rank : ranks)
            if (rank.first == statKey)
                return rank.second;
        return 0;
    }
    std::uint32_t GetAttributeKey() override { return attributeKey; }
    std::int32_t GetRegenerationCount() override { return regenerations; }
    bool HasActiveAttack() override { return attacking; }
    std::string GetFirstComboMotion(const std::string& keys, bool) override
    {
        for (const auto& combo : comboMotions)
            if (combo.first == keys)
                return combo.second;
        return std::string();
    }
    bool HasAttackEffects() override { return attackMaps; }
    bool HasAttackHits() override { return attackMaps; }
    bool HasAttackSounds() override { return attackMaps; }
    bool HasAttackVoices() override { return attackMaps; }
    void PlaySound(std::uint32_t number) override { sounds.push_back(number); }
    void PlayVoice(std::uint32_t number) override { voices.push_back(number); }
    std::string GetDeathScript() override { return deathScript; }
    void OnReturnToBasicMotion(const std::string& name) override
    {
        returns.push_back(name);
        CCharacter::OnReturnToBasicMotion(name);
    }
    bren::CInputDevice& GetSteeringDevice() override { return device; }
    thv::CHero* GetHero() override { return hero; }
    const thv::CEnemyRecord* GetKindRecord() override { return kindRecord; }

    // The pad word held since the frame before: no button went down this frame.
    void HoldPad(std::uint16_t word)
    {
        PollPad(word);
        PollPad(word);
    }
    // The pad word's buttons went down this frame (nothing was held the frame before).
    void PressPad(std::uint16_t word)
    {
        PollPad(0);
        PollPad(word);
    }
    // One poll of the steering device over the virtual joystick: the four directions on its
    // axes, the other bits on its buttons.
    void PollPad(std::uint16_t word)
    {
        if (!padReady_) {
            std::int32_t none[bren::CInputDevice::kBindings];
            std::int32_t pad[bren::CInputDevice::kBindings];
            for (int i = 0; i < bren::CInputDevice::kBindings; ++i) {
                none[i] = -1;
                pad[i] = i < 4 ? 10000 + i : 10004 + (i - 4);
            }
            device.Configure(1, 2, 2, none, pad, 0);
            device.Load("");
            padReady_ = true;
        }
        DWORD x = 32767, y = 32767;
        if (word & 0x1)
            y = 0;
        if (word & 0x2)
            y = 65535;
        if (word & 0x4)
            x = 0;
        if (word & 0x8)
            x = 65535;
        platform::SetVirtualJoystick(true, x, y, word >> 4);
        device.Poll(nullptr);
        platform::SetVirtualJoystick(false);
    }

    void SetHp(std::int32_t hp) { GetParamBlock().GetSlot(thv::kStatHp).current = hp; }

    bren::ref_object<FakeVisual> visual;
    FakeBrain* brain;
    bren::CInputDevice device;
    thv::CHero* hero = nullptr;
    const thv::CEnemyRecord* kindRecord = nullptr;
    bool attackMaps = true;
    // What the AI reads: the skill countdown, kind flags (the kind record's when unset), route
    // level, running extra states, stat ranks, attribute key, regenerations, an active attack and
    // the first combo motions by input keys.
    thv::CCountdown countdown;
    std::optional<std::uint32_t> kindFlags;
    std::int32_t routeLevel = 0;
    std::vector<std::int32_t> extraStates;
    std::vector<std::pair<std::uint32_t, std::int32_t>> ranks;
    std::uint32_t attributeKey = 0;
    std::int32_t regenerations = 0;
    bool attacking = false;
    std::vector<std::pair<std::string, std::string>> comboMotions;
    std::string deathScript;
    std::vector<std::uint32_t> sounds;
    std::vector<std::uint32_t> voices;
    std::vector<std::string> returns;

private:
    bool padReady_ = false;
};

// Makes a character of the harness, adds it to the scene and answers it (owned by the scene).
template <class T = TestCharacter, class... Args>
T* AddCharacter(thv::CScene& scene, const D3DXVECTOR3& feet, Args&&... args)
{
    auto* character = new T(std::forward<Args>(args)...);
    character->Place(feet, D3DXVECTOR3(0, 0, 1));
    scene.AddEntity(bren::ref_object<thv::CActor>(character));
    return character;
}

// The sample hero's behaviour files (cr/hro.cr) as the only mount; the behaviour cache and the
// mount list are put back on destruction.
class SampleBehaviors {
public:
    SampleBehaviors()
    {
        thv::RegisterBehaviorCommands();
        previous_ = thv::GetMountList();
        bren::ref_object<bren::CArchive> archive(new bren::CArchive());
        loaded_ = archive->Load((thvtest::SampleMedia() / "cr" / "hro.cr").string());
        auto* mounts = new bren::CMountList();
        mounts->Add(bren::ProviderRef(archive));
        thv::GetMountList() = bren::ref_object<bren::CMountList>(mounts);
        thv::GetBehaviorCache().Clear();
    }
    ~SampleBehaviors()
    {
        thv::GetBehaviorCache().Clear();
        thv::GetMountList() = previous_;
    }
    bool IsLoaded() const { return loaded_; }

private:
    bren::ref_object<bren::CMountList> previous_;
    bool loaded_ = false;
};

// Behaviour files written by mtatool into a mounted folder; the behaviour cache and the mount
// list are put back on destruction.
class BehaviorFiles {
public:
    BehaviorFiles()
    {
        thv::RegisterBehaviorCommands();
        previous_ = thv::GetMountList();
        auto* mounts = new bren::CMountList();
        auto* folder = new bren::CFolderProvider('/');
        folder->AddFolder(dir_.str(), "*");
        mounts->Add(bren::ProviderRef(folder));
        thv::GetMountList() = bren::ref_object<bren::CMountList>(mounts);
        thv::GetBehaviorCache().Clear();
    }
    ~BehaviorFiles()
    {
        thv::GetBehaviorCache().Clear();
        thv::GetMountList() = previous_;
    }

    // Builds `name` from mtatool source text: the motions' "AnimationList" row first, then the
    // rows given (one "row N name length" each with its "command" and "key" lines).
    bool Write(const std::string& name, const std::vector<std::string>& motions, const std::string& rows)
    {
        std::string source = "row 0 AnimationList 0\ncolumn AnimationName string\n";
        for (std::size_t i = 0; i < motions.size(); ++i)
            source += "key " + std::to_string(i) + " " + motions[i] + "\n";
        source += rows;
        const auto text = dir_.path() / (name + ".txt");
        std::ofstream(text) << source;
        const std::string tool = (thvtest::ToolsDir() / "mtatool").string();
        const std::string cmd =
            "'" + tool + "' build '" + text.string() + "' '" + (dir_.path() / name).string() + "'";
        return std::system(cmd.c_str()) == 0;
    }
    // Any other file of the folder (scripts, maps), written as it is.
    void WriteFile(const std::string& name, const std::string& text) { std::ofstream(dir_.path() / name) << text; }

private:
    thvtest::TempDir dir_;
    bren::ref_object<bren::CMountList> previous_;
};

} // namespace charharness
