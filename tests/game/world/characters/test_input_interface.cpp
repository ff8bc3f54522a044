// A character kind built only on the interface's defaults ignores every command and takes no
// transition.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/scene/animation_list.h"
#include "game/data/attack_tables.h"
#include "game/world/characters/input_interface.h"
#include "game/world/motion/behavior_key.h"

namespace {

using thv::CInputInterface;

// Implements only what the interface leaves abstract.
class CBareKind : public CInputInterface {
public:
    // These overrides only make the class concrete. The operation list further down does not call
    // them, so the zeros and the null returned here are not what is being checked.
    std::int32_t GetMotionIndex() override { return 0; }
    std::uint16_t GetMotionFrame() override { return 0; }
    const bren::CAnimationEntry* GetMotionName() override { return nullptr; }
    std::int32_t ApplyRethink() override { return 0; }
    // The kind passes itself to the action, so the action picks the operation and the kind
    // supplies the behaviour. AcceptFirst leads to Execute and AcceptSecond to Idle; swapping the
    // two would still compile, since both take the same arguments.
    std::int32_t AcceptFirst(std::uint8_t flags, thv::CBehaviorAction& key) override { return key.Execute(flags, *this); }
    std::int32_t AcceptSecond(std::uint8_t flags, thv::CBehaviorAction& key) override { return key.Idle(flags, *this); }
    void RestartMotionTracks() override {}
};

// One row of the list: a label for the failure message and a callable that runs one operation on
// whatever kind it is handed. Every row has the same signature, so a single loop can check
// operations with quite different parameters and results.
struct Operation {
    const char* name;
    // The answer as a number: 0 for nothing, false, null or an empty handle.
    std::function<long long(CInputInterface&)> call;
};

// The check runs one call per row and expects 0 from each. For an operation that returns nothing,
// the row supplies the 0 itself, so such a row only proves that the default can be called and
// returns; the other rows turn the real answer into a number.
TEST(CommandInterface, DefaultsAnswerNothingToEveryOperation)
{
    // These locals stand before the list because many lambdas capture them by reference. They have
    // to live until the loop has run, so moving them into a narrower scope would leave the
    // callables with dangling references.
    thv::CNameListKeyValue key;
    key.SetText("stand");
    const thv::NameListEntry entry{"stand", 0};
    thv::CAttackHitRecord record;
    bren::CAnimationEntry motion;
    motion.name = "stand";
    const D3DXVECTOR3 v(1.0f, 2.0f, 3.0f);

    // Each lambda ends in a long long so that it fits the callable's type. A new operation without
    // a result needs the trailing 0LL; one with a result should be cast, or reduced to "something
    // came back" as 1 and "nothing" as 0.
    const std::vector<Operation> operations = {
        {"Translate", [&](CInputInterface& c) { c.Translate(v); return 0LL; }},
        {"AddRotation", [](CInputInterface& c) { c.AddRotation(90.0f); return 0LL; }},
        {"SetOrientation", [](CInputInterface& c) { c.SetOrientation(45.0f); return 0LL; }},
        {"SetOrientationEx", [](CInputInterface& c) { c.SetOrientationEx(1, 100, 0.5f); return 0LL; }},
        {"InputRotation", [](CInputInterface& c) { c.InputRotation(); return 0LL; }},
        {"InitInertia", [](CInputInterface& c) { c.InitInertia(0.1f); return 0LL; }},
        {"ApplyInertia", [](CInputInterface& c) { c.ApplyInertia(); return 0LL; }},
        {"RiseUp", [](CInputInterface& c) { c.RiseUp(0.3f); return 0LL; }},
        {"SetGravityRate", [](CInputInterface& c) { c.SetGravityRate(0.5f); return 0LL; }},
        {"ResetGravity", [](CInputInterface& c) { c.ResetGravity(1); return 0LL; }},
        {"ClearMotion", [](CInputInterface& c) { c.ClearMotion(); return 0LL; }},
        {"ClearAttack", [](CInputInterface& c) { c.ClearAttack(2); return 0LL; }},
        {"ClearVictims", [](CInputInterface& c) { c.ClearVictims(); return 0LL; }},
        {"FlipDirection", [](CInputInterface& c) { c.FlipDirection(); return 0LL; }},
        {"LookAtAttacker", [](CInputInterface& c) { c.LookAtAttacker(1); return 0LL; }},
        {"SetVisualAF", [](CInputInterface& c) { c.SetVisualAF(1); return 0LL; }},
        {"SetEdgeAF", [](CInputInterface& c) { c.SetEdgeAF(1); return 0LL; }},
        {"SetVisible", [](CInputInterface& c) { c.SetVisible(0); return 0LL; }},
        {"SetInvincible", [](CInputInterface& c) { c.SetInvincible(1); return 0LL; }},
        {"Shake", [](CInputInterface& c) { c.Shake(9); return 0LL; }},
        {"ShakeEx", [](CInputInterface& c) {
             // The result comes back through the last parameter, so the handle starts empty and is
             // looked at after the call. A default that filled it would turn the row's answer from
             // 0 into 1 and fail.
             bren::ref_object<thv::CShakeRequest> request;
             c.ShakeEx(2, 3, 4.0f, request);
             return (long long)!request.empty();
         }},
        {"Blur", [](CInputInterface& c) { c.Blur(1, 2.0f, 0x7FFFFFFF, 0.5f, 0.5f); return 0LL; }},
        {"SkillSignalOff", [](CInputInterface& c) { c.SkillSignalOff(); return 0LL; }},
        {"SkillSignalOn", [](CInputInterface& c) { c.SkillSignalOn(); return 0LL; }},
        {"PlayMotionEffect", [](CInputInterface& c) { c.PlayMotionEffect(2); return 0LL; }},
        {"StartHit", [&](CInputInterface& c) { return (long long)!c.StartHit(record).empty(); }},
        {"PlayMotionSound", [&](CInputInterface& c) { c.PlayMotionSound(&motion, 1); return 0LL; }},
        {"PlayMotionVoice", [](CInputInterface& c) { c.PlayMotionVoice(1); return 0LL; }},
        {"PlayMotionEffectIfToggled", [](CInputInterface& c) { c.PlayMotionEffectIfToggled(1); return 0LL; }},
        {"MoveCamera", [](CInputInterface& c) { c.MoveCamera(1); return 0LL; }},
        {"DecreaseHp", [](CInputInterface& c) { c.DecreaseHp(1.0f); return 0LL; }},
        {"InvokeMotionCallback", [&](CInputInterface& c) {
             // The flag is 1, an active key, so a 0 cannot be put down to a key that was off. The
             // condition goes in as a raw pointer taken from the key, which stays alive in the
             // enclosing scope.
             return (long long)c.InvokeMotionCallback(1, entry, key.condition.get());
         }},
        {"ChangeMotionTo", [&](CInputInterface& c) {
             return (long long)c.ChangeMotionTo(1, entry, 0, key.condition.get());
         }},
        {"CursorDown", [&](CInputInterface& c) { return (long long)c.CursorDown(1, key); }},
        {"CursorUp", [&](CInputInterface& c) { return (long long)c.CursorUp(1, key); }},
        {"TryAttack", [&](CInputInterface& c) { return (long long)c.TryAttack(1, key, 3, 1, 1); }},
        {"TryKeyToggle", [&](CInputInterface& c) { return (long long)c.TryKeyToggle(1, key, 1, 0x10); }},
        {"TryLand", [&](CInputInterface& c) { return (long long)c.TryLand(1, key); }},
        {"TryAir", [&](CInputInterface& c) { return (long long)c.TryAir(1, key); }},
        {"TryMinusGravity", [&](CInputInterface& c) { return (long long)c.TryMinusGravity(1, key); }},
        {"SetVictimMode", [&](CInputInterface& c) { return (long long)c.SetVictimMode(1, key); }},
        {"CursorSkillTick", [](CInputInterface& c) { return (long long)c.CursorSkillTick(1, 1); }},
        {"TryLiberation", [](CInputInterface& c) { return (long long)c.TryLiberation(1, 0.0f, "stand"); }},
        {"FindHitDefinition", [&](CInputInterface& c) { return (long long)(c.FindHitDefinition(&motion, 0) != nullptr); }},
        {"NotifyListeners", [](CInputInterface& c) { c.NotifyListeners(); return 0LL; }},
        {"Reset", [](CInputInterface& c) { c.Reset(); return 0LL; }},
    };
    // One object serves all the rows in list order. A default that stored something could
    // therefore influence later rows, which is acceptable only as long as the defaults do nothing.
    CBareKind bare;
    // The comparison does not abort the loop, so one run reports each operation that answers
    // something, by its label.
    for (const Operation& op : operations) {
        EXPECT_EQ(0, op.call(bare)) << op.name;
    }
}

} // namespace
