// The act library's bindings: registration, the binding pattern (the node global, exact argument
// types, optional arguments), what each binding stores in its node, and the contract between an
// action and its nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/script/script_state.h"
#include "game/script/act_library.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/game/script/act/act_fixture.h"

namespace {

using acttest::Action;
using acttest::Doc;
using thv::CAcml;

// Checks the script bindings at two stages. While a definition is built, its script runs once and
// each accepted call adds a prototype node, so many tests read those prototypes or the logged
// error and step no frame. The later tests perform definitions: the action list clones the nodes,
// and Frames starts, steps and ends the clones on the recording performer. What the nodes did is
// then read from the performer's records, the sound list, the probe journal or the variables
// table.
class ActLibrary : public acttest::ActTest {};

// The message of the error that ends the action's script while it is built, as logged ("" when
// none).
std::string ThrownBy(const std::string& script)
{
    // The capture has to be in place before the definition is constructed, because the script
    // runs, and fails, inside that constructor.
    thvtest::ScriptLogCapture log;
    CAcml acml(Doc(Action(script)));
    const std::string& text = log.Text();
    const std::size_t at = text.rfind("Failed Script:");
    // 14 is the length of the "Failed Script:" prefix, so a logged "Failed Script:Failedl:se 1"
    // yields "Failedl:se 1". Without a newline after it the length stays huge and substr takes the
    // rest of the text.
    return at == std::string::npos ? std::string() : text.substr(at + 14, text.find('\n', at) - at - 14);
}

TEST_F(ActLibrary, RegistersTheThirtyOneBindingsInOrderAndFurtherOnesAfterThem)
{
    // The order matters here as well as the names, since the whole list is compared element by
    // element.
    const std::vector<std::string> expected = {
        "effect",      "hit",          "se",       "managed_effect",  "managed_hit",   "setbool",
        "setpos",      "rollpos",      "trigger",  "look",            "lookatk",       "extension_wait",
        "consumptionitem", "modifystatus", "modifyhp", "repairequip", "regene",        "recoverabnormal",
        "recovercharge", "tp",         "trap",     "warp",            "extramapitem",  "extrastate",
        "etc",         "calllua",      "summon",   "distributehp",    "animation",     "shake",
        "combination"};
    const std::vector<const char*> names = thv::GetActBindingNames();
    // The names are copied into strings so that the comparison is of their text and not of
    // pointers.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), expected);

    bren::CScriptState state;
    ASSERT_TRUE(thv::OpenActLibrary(state));
    lua_State* L = state.GetState();
    lua_getglobal(L, "act");
    lua_getfield(L, -1, "probe");
    EXPECT_TRUE(lua_isnil(L, -1)) << "no further binding unless one is added";
    // Both the nil field and the table are popped, so the stack check below sees only what
    // AddActBindings leaves behind.
    lua_pop(L, 2);
    thv::AddActBindings(state, actiontest::kProbeBindings);
    // A null list is accepted and adds nothing.
    thv::AddActBindings(state, nullptr);
    EXPECT_EQ(lua_gettop(L), 0) << "the table is not left on the stack";
    std::vector<std::string> all = expected;
    all.push_back("probe");
    lua_getglobal(L, "act");
    for (const std::string& name : all) {
        lua_getfield(L, -1, name.c_str());
        EXPECT_TRUE(lua_isfunction(L, -1)) << name;
        // Popping the function brings the table back to index -1 for the next lookup.
        lua_pop(L, 1);
    }
    // An action script gets no other library.
    lua_getglobal(L, "string");
    EXPECT_TRUE(lua_isnil(L, -1));
}

TEST_F(ActLibrary, WithoutTheNodeGlobalEveryCallLogsAndDoesNothingEvenWithWrongTypes)
{
    const char* calls[] = {"act.effect('x')",        "act.hit(1)",           "act.se(true)",
                           "act.managed_effect()",   "act.managed_hit(1)",   "act.setbool(1, 2)",
                           "act.setpos(false)",      "act.rollpos()",        "act.trigger(1)",
                           "act.look('a')",          "act.lookatk({})",      "act.extension_wait('z')",
                           "act.consumptionitem()",  "act.modifystatus(1)",  "act.modifyhp()",
                           "act.repairequip(1)",     "act.regene()",         "act.recoverabnormal('x')",
                           "act.recovercharge()",    "act.tp()",             "act.trap()",
                           "act.warp()",             "act.extramapitem()",   "act.extrastate(1)",
                           "act.etc(1)",             "act.calllua()",        "act.summon(1)",
                           "act.distributehp()",     "act.animation()",      "act.shake()",
                           "act.combination()"};
    // The script overwrites the node global with a number, so no binding finds a node to add to.
    std::string script = "g_act = 5\n";
    std::string expected;
    for (const char* call : calls) {
        script += std::string(call) + "\n";
        // The name lies between the four characters of "act." and the bracket: in "act.hit(1)" the
        // bracket is at 7, which gives the three characters "hit".
        const std::string name = std::string(call).substr(4, std::string(call).find('(') - 4);
        expected += "Failedg:" + name + " g_act\n";
    }
    // The node global is checked before the arguments, so wrong or missing ones go unreported. A
    // failed check does not end the script either: the log must hold one line for each call, in
    // call order.
    CAcml acml(Doc(Action(script)));
    EXPECT_TRUE(static_cast<thv::CActNode&>(*acml.GetActNodes().front()).GetSequence().empty());
    EXPECT_EQ(Log(), expected);
}

TEST_F(ActLibrary, ArgumentsOfTheWrongTypeNameTheirPosition)
{
    struct Case {
        const char* script;
        const char* error;
    };
    // Types are matched exactly, so '10' is refused where a number is wanted and 1 where a boolean
    // is. A missing argument is reported at its position, as in setbool('a'). Where a coordinate
    // of setpos or rollpos is wrong or missing, the error names position 3 whichever one it was.
    // The errors of etc's second argument carry the name exfield.
    const Case cases[] = {
        {"act.effect('10')", "Failedl:effect 1"},
        {"act.effect(1, '2')", "Failedl:effect 2"},
        {"act.effect(1, 1, 1, 1)", "Failedl:effect 4"},
        {"act.effect(1, 1, 1, true, 'wide')", "Failedl:effect 5"},
        {"act.hit(3)", "Failedl:hit 1"},
        {"act.hit('a', '1')", "Failedl:hit 2"},
        {"act.se(true)", "Failedl:se 1"},
        {"act.se('a', 'b')", "Failedl:se 2"},
        {"act.managed_effect(1, 2)", "Failedl:managed_effect 3"},
        {"act.managed_hit('a', 1)", "Failedl:managed_hit 3"},
        {"act.setbool('a', 1)", "Failedl:setbool 2"},
        {"act.setbool('a')", "Failedl:setbool 2"},
        {"act.setpos('a', '1')", "Failedl:setpos 2"},
        {"act.setpos('a', 1, 1, 2, 'z')", "Failedl:setpos 3"},
        {"act.setpos('a', 1, 1, 'y', 3)", "Failedl:setpos 3"},
        {"act.setpos('a', 1, true)", "Failedl:setpos 3"},
        {"act.rollpos('a', 1, 0, 0, 'z')", "Failedl:rollpos 3"},
        {"act.rollpos('a', 1, 0, 0)", "Failedl:rollpos 3"},
        {"act.rollpos('a', 1, 0, 0, 1, 1)", "Failedl:rollpos 6"},
        {"act.rollpos('a', 1, 0, 0, 1, true, 'y')", "Failedl:rollpos 7"},
        {"act.trigger('B', 'n', '10')", "Failedl:trigger 3"},
        {"act.trigger('B', 2, 10)", "Failedl:trigger 2"},
        {"act.look('1')", "Failedl:look 1"},
        {"act.lookatk(nil)", "Failedl:lookatk 1"},
        {"act.extension_wait(false)", "Failedl:extension_wait 1"},
        {"act.modifyhp('1', true)", "Failedl:modifyhp 1"},
        {"act.modifyhp(1, 1)", "Failedl:modifyhp 2"},
        {"act.modifyhp(1, true, 0)", "Failedl:modifyhp 3"},
        {"act.modifystatus(2, 1, true)", "Failedl:modifystatus 1"},
        {"act.modifystatus('str', 1)", "Failedl:modifystatus 3"},
        {"act.repairequip(3)", "Failedl:repairequip 1"},
        {"act.regene('5')", "Failedl:regene 1"},
        {"act.recoverabnormal('x')", "Failedl:recoverabnormal 1"},
        {"act.recovercharge()", "Failedl:recovercharge 1"},
        {"act.trap(1, 2, 3, 4, 'h')", "Failedl:trap 1"},
        {"act.trap(true, 2, 3, 4, 5)", "Failedl:trap 5"},
        {"act.trap(true, 2, 3, 4, 'h', 0, 1, 7, 'x')", "Failedl:trap 9"},
        {"act.trap(true, 2, 3, 4, 'h', 0, 1, 7, 2, 'big')", "Failedl:trap 10"},
        {"act.extramapitem(1)", "Failedl:extramapitem 1"},
        {"act.extramapitem('gold', '2')", "Failedl:extramapitem 2"},
        {"act.extrastate('blind')", "Failedl:extrastate 2"},
        {"act.extrastate('blind', 300, 'x')", "Failedl:extrastate 3"},
        {"act.etc(5)", "Failedl:etc 1"},
        {"act.etc('move')", "Failedl:exfield 2"},
        {"act.etc('negotiation', 'a')", "Failedl:exfield 2"},
        {"act.calllua(true)", "Failedl:calllua 1"},
        {"act.summon('a', 2)", "Failedl:summon 2"},
        {"act.distributehp()", "Failedl:distributehp 1"},
        {"act.animation(3)", "Failedl:animation 1"},
        {"act.shake(1, 2)", "Failedl:shake 3"},
        {"act.shake('1', 2, 3)", "Failedl:shake 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThrownBy(c.script), c.error) << c.script;
    // Arguments past those a form reads are not looked at.
    for (const char* script : {"act.se(5, {})", "act.trap(true, 2, 3, 4, 'h', 0, 1, 'ignored')",
                               "act.extrastate('hok', 'x', {})", "act.etc('unknown', {})", "act.combination(1, {})",
                               "act.consumptionitem('x')", "act.repairequip('armor', 'x')", "act.calllua('a', 5)",
                               "act.animation('run', 'x')", "act.etc('demise', 1, 'y')"})
        EXPECT_EQ(ThrownBy(script), "") << script;
    // Four arguments with a number in third place select the form without an offset, so the fourth
    // is not read.
    EXPECT_EQ(ThrownBy("act.setpos('a', 1, 1, {})"), "");
    // After a source name, a fourth argument that is not a boolean counts as no ground flag and
    // raises no error.
    EXPECT_EQ(ThrownBy("act.setpos('a', 1, 'src', {})"), "");
    // The angle is read only when there are exactly seven arguments. With an eighth, the 'y' that
    // fails in the table above is ignored.
    EXPECT_EQ(ThrownBy("act.rollpos('a', 1, 0, 0, 1, true, 'y', 8)"), "");
}

TEST_F(ActLibrary, BindingsStoreTheirArgumentsInTheirNodes)
{
    // The indices given to Prototype below follow the order of these calls. Its dynamic_cast to a
    // reference throws on a mismatch, so every lookup also checks which node type the binding
    // created.
    CAcml acml(Doc(Action("act.effect(12)\n"
                          "act.effect(-3.7, 2, 30.9, true, 45)\n"
                          "act.hit('slash')\n"
                          "act.hit('slash', 258)\n"
                          "act.se(5, 'ignored')\n"
                          "act.se('swing', 2)\n"
                          "act.managed_effect(744, -2.5, 60)\n"
                          "act.managed_hit('aura', 1, 30)\n"
                          "act.setbool('go', false)\n"
                          "act.trigger('Bx', 'pressed', 10.8)\n"
                          "act.look(-2.5)\n"
                          "act.lookatk(257.9)\n"
                          "act.extension_wait(-12)\n")));
    auto& plain = Prototype<thv::CActEffect>(acml, 0);
    EXPECT_EQ(plain.effect, 12);
    EXPECT_EQ(plain.scale, 1.0f);
    // Left out, the frames and the spread are both stored as -1, which keeps them apart from a
    // given 0.
    EXPECT_EQ(plain.frames, -1);
    EXPECT_FALSE(plain.attach);
    EXPECT_EQ(plain.spread, -1.0f);
    EXPECT_EQ(plain.GetKind(), thv::kNoActionKind);
    auto& full = Prototype<thv::CActEffect>(acml, 1);
    // Fractions are cut toward zero, not rounded down: -3.7 becomes -3 here, and 30.9 frames
    // become 30.
    EXPECT_EQ(full.effect, -3);
    EXPECT_EQ(full.scale, 2.0f);
    EXPECT_EQ(full.frames, 30);
    EXPECT_TRUE(full.attach);
    EXPECT_EQ(full.spread, 45.0f);
    EXPECT_EQ(Prototype<thv::CActHit>(acml, 2).set, 0);
    // 258 is 256 + 2, and the set is stored in 8 bits, so 2 remains.
    EXPECT_EQ(Prototype<thv::CActHit>(acml, 3).set, 2) << "the low 8 bits";
    // The type of the first argument picks the node: a number creates CActSeNumber, a string
    // CActSe, and the number form ignores what follows.
    EXPECT_EQ(Prototype<thv::CActSeNumber>(acml, 4).sound, 5);
    EXPECT_EQ(Prototype<thv::CActSe>(acml, 5).name, "swing");
    EXPECT_EQ(Prototype<thv::CActSe>(acml, 5).set, 2);
    auto& managed = Prototype<thv::CActManagedEffect>(acml, 6);
    EXPECT_EQ(managed.effectNumber, 744);
    EXPECT_EQ(managed.anchor, -2);
    EXPECT_EQ(managed.duration, 60);
    EXPECT_TRUE(managed.keepsOnDamage);
    auto& managedHit = Prototype<thv::CActManagedHit>(acml, 7);
    EXPECT_EQ(managedHit.name, "aura");
    EXPECT_EQ(managedHit.set, 1);
    EXPECT_EQ(managedHit.duration, 30);
    EXPECT_FALSE(Prototype<thv::CActSetBool>(acml, 8).value);
    auto& trigger = Prototype<thv::CActTrigger>(acml, 9);
    EXPECT_EQ(trigger.key, "Bx");
    EXPECT_EQ(trigger.name, "pressed");
    EXPECT_EQ(trigger.frames, 10);
    EXPECT_EQ(Prototype<thv::CActLook>(acml, 10).anchor, -2);
    // 257.9 is first cut to 257 and then to its low 8 bits, which leaves 1.
    EXPECT_EQ(Prototype<thv::CActLookAtk>(acml, 11).mode, 1);
    EXPECT_EQ(Prototype<thv::CActExtensionWait>(acml, 12).frames, -12);
}

TEST_F(ActLibrary, SetPosAndRollPosForms)
{
    struct Case {
        const char* call;
        D3DXVECTOR3 offset;
        bool ground;
        const char* source;
    };
    // The number of arguments decides the form. An offset needs all three coordinates, so with
    // just 1 and 2 it stays zero. The ground flag counts only as the last argument and only as a
    // boolean: true in sixth place sets it, but a further argument after it turns it off again.
    // The form with a source name follows the same rule one step earlier, with the flag in fourth
    // place.
    const Case cases[] = {
        {"act.setpos('p', -2)", {0, 0, 0}, false, ""},
        {"act.setpos('p', -2, 1, 2)", {0, 0, 0}, false, ""},
        {"act.setpos('p', -2, 1, 2, 3)", {1, 2, 3}, false, ""},
        {"act.setpos('p', -2, 1, 2, 3, true)", {1, 2, 3}, true, ""},
        {"act.setpos('p', -2, 1, 2, 3, 7)", {1, 2, 3}, false, ""},
        {"act.setpos('p', -2, 1, 2, 3, true, 1)", {1, 2, 3}, false, ""},
        {"act.setpos('p', -2, 'src')", {0, 0, 0}, false, "src"},
        {"act.setpos('p', -2, 'src', true)", {0, 0, 0}, true, "src"},
        {"act.setpos('p', -2, 'src', 5)", {0, 0, 0}, false, "src"},
        {"act.setpos('p', -2, 'src', true, 1)", {0, 0, 0}, false, "src"},
    };
    for (const Case& c : cases) {
        CAcml acml(Doc(Action(c.call)));
        auto& node = Prototype<thv::CActSetPos>(acml);
        EXPECT_EQ(node.name, "p") << c.call;
        EXPECT_EQ(node.anchor, -2) << c.call;
        EXPECT_EQ(node.offset, c.offset) << c.call;
        EXPECT_EQ(node.ground, c.ground) << c.call;
        EXPECT_EQ(node.source, c.source) << c.call;
    }

    struct Roll {
        const char* call;
        D3DXVECTOR3 offset;
        bool ground;
    };
    // Unlike setpos, the ground flag is on when left out. Exactly seven arguments turn the offset
    // about the vertical axis: 90 degrees take (0, 1, 5) to (5, 1, 0), with the height kept. An
    // eighth argument leaves the offset unturned.
    const Roll rolls[] = {
        {"act.rollpos('r', -2, 0, 0, 5)", {0, 0, 5}, true},
        {"act.rollpos('r', -2, 0, 0, 5, false)", {0, 0, 5}, false},
        {"act.rollpos('r', -2, 0, 1, 5, false, 90)", {5, 1, 0}, false},
        {"act.rollpos('r', -2, 0, 0, 5, true, 90, 8)", {0, 0, 5}, true},
    };
    for (const Roll& r : rolls) {
        CAcml acml(Doc(Action(r.call)));
        auto& node = Prototype<thv::CActRollPos>(acml);
        // The turned offset comes from a sine and cosine in floating point, so a coordinate that
        // should be 0 may be off by a tiny amount.
        EXPECT_NEAR(node.offset.x, r.offset.x, 1e-5f) << r.call;
        EXPECT_NEAR(node.offset.y, r.offset.y, 1e-5f) << r.call;
        EXPECT_NEAR(node.offset.z, r.offset.z, 1e-5f) << r.call;
        EXPECT_EQ(node.ground, r.ground) << r.call;
    }
}

TEST_F(ActLibrary, ACallOrderedScriptRunsItsNodesInOrderInTheFirstFrame)
{
    CAcml acml(Doc(Action("act.effect(10) act.effect(11) act.se(3)", "ref=\"-2\"")));
    Perform(acml);
    // All three nodes must start within this single frame; the order of the spawns shows that they
    // start in script order.
    Frames(1);
    ASSERT_EQ(performer->spawns.size(), 2u);
    EXPECT_EQ(performer->spawns[0].number, 10u);
    EXPECT_EQ(performer->spawns[1].number, 11u);
    EXPECT_EQ(seIds, std::vector<std::int32_t>{3});
    // The next frame ends the nodes, the one after drops the emptied action.
    Frames(2);
    EXPECT_EQ(Running(), 0u);
}

TEST_F(ActLibrary, AChainedActionGetsTheNodesOfEveryScriptInnerFirst)
{
    thv::CActionDef inner;
    inner.script.SetSourceText("act.probe('A')");
    thv::CActionDef outer;
    outer.target = "self";
    outer.time = 1;
    outer.area = 1.0f;
    // The nested definition is a copy of inner, so inner's script has to be set before this line.
    outer.nested.reset(new thv::CActionDef(inner));
    outer.script.SetSourceText("act.probe('B')");
    // The node is built directly, with the probe bindings passed in, because act.probe is not
    // among the library's own bindings.
    thv::CActNode node(outer, true, actiontest::kProbeBindings);
    // With a nested definition the outer node keeps no nodes for itself; those of both scripts go
    // to its child.
    EXPECT_TRUE(node.GetSequence().empty());
    std::vector<std::string> names;
    for (const thv::ActionRef& action : node.GetChild()->GetSequence())
        names.push_back(static_cast<actiontest::Probe&>(*action).name);
    // The nested definition's script runs first, so its A comes before the outer B.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
}

TEST_F(ActLibrary, TwoPerformancesRunIndependentClones)
{
    CAcml acml(Doc(Action("act.effect(20, 1, 100) act.setbool('mine', true)", "ref=\"-2\"")));
    thv::ActionVariablesRef first = Perform(acml);
    Frames(1);
    thv::ActionVariablesRef second(new thv::CActionVariables());
    // The same definition is added again with a table of its own while the first performance is
    // still in its 100 frames.
    performer->GetActionList().AddClones(acml.GetActNodes(), {}, second, {});
    // This frame steps both performances. The first must not spawn again, so the total is two
    // effects, one from each.
    Frames(1);
    ASSERT_EQ(performer->spawns.size(), 2u);
    EXPECT_NE(performer->spawns[0].effect.get(), performer->spawns[1].effect.get());
    EXPECT_TRUE(Prototype<thv::CActEffect>(acml).handle.empty()) << "the prototype never runs";
    // The countdown runs on the clones. If it ran on the prototype, a later performance would
    // start with fewer than 100 frames.
    EXPECT_EQ(Prototype<thv::CActEffect>(acml).frames, 100);
    // Ending the first performance stops only its effect.
    performer->GetActionList().GetRunning().front()->End(performer);
    // The front of the running list is the performance added first, so its effect is finished
    // while the second one plays on.
    EXPECT_TRUE(performer->spawns[0].effect->IsFinished());
    EXPECT_FALSE(performer->spawns[1].effect->IsFinished());
    EXPECT_EQ(first->count("mine"), 1u);
    EXPECT_EQ(second->count("mine"), 1u);
}

TEST_F(ActLibrary, AnAbsentConditionStartsAndEndsNoNode)
{
    // The signal names a variable that the fresh table made by Perform does not hold, so the
    // condition is absent.
    actiontest::ProbeAcml acml(Doc(Action("act.probe('p') act.effect(3)", "signal=\"go\"")));
    Perform(acml);
    Frames(2);
    // An empty journal rules out an end without a start as well as a start; the action leaves the
    // list without touching its nodes.
    EXPECT_TRUE(actiontest::ProbeJournal().empty());
    EXPECT_TRUE(performer->spawns.empty());
    EXPECT_EQ(Running(), 0u);
}

TEST_F(ActLibrary, ACounterOfZeroStartsAndEndsInOneFrame)
{
    // The effect lasts 5 frames, so the action is still in the list after the first one and its
    // remaining nodes can be counted.
    CAcml acml(Doc(Action("act.trigger('B', 't', 0) act.effect(3, 1, 5)", "ref=\"-2\"")));
    thv::ActionVariablesRef vars = Perform(acml);
    // The press is made before the only frame that is stepped, yet the trigger with no frames to
    // run leaves 't' unset.
    performer->PressPad(0x20);
    Frames(1);
    auto& running = static_cast<thv::CActNode&>(*performer->GetActionList().GetRunning().front());
    // A node with a counter of zero is dropped from the sequence in the frame that starts it,
    // without waiting for the next one.
    ASSERT_EQ(running.GetSequence().size(), 1u) << "the trigger ended in its first frame";
    EXPECT_NE(dynamic_cast<thv::CActEffect*>(running.GetSequence().front().get()), nullptr);
    EXPECT_EQ(vars->count("t"), 0u);
}

} // namespace
