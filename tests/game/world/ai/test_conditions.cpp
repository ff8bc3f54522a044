// The condition vocabulary: codes and written forms, each filter with its edge cases, and the
// editor's sentences.
#include <cmath>
#include <set>
#include <tuple>

#include "framework/core/random.h"
#include "game/world/ai/scheme_node.h"
#include "game/world/combat/abnormal_state.h"
#include "tests/game/world/ai/ai_fixture.h"

using aitest::Doc;
using aitest::TestCharacter;
using thv::AiConditionSpec;

namespace {

// Answers the combat questions that the invincible, attacker and hit conditions ask, straight from
// the public fields below, so a test sets up a fight by filling fields. Until a test changes them
// nobody is invincible, has attacked or was hit.
class FakeHandler : public thv::CDamageHandler {
public:
    using CDamageHandler::CDamageHandler;
    bool IsInvincible() override { return invincible; }
    bool WasHitBy(const thv::CCharacter& c) override { return attackers.count(&c) != 0; }
    // A serial of -1 matches a hit by any action, but the character and the guard value must still
    // match. With hits (7, a, 1) and (7, b, 0), asking for (-1, b, 1) gives false.
    bool HasHitTarget(std::int32_t serial, const thv::CCharacter& c, std::uint8_t unguarded) override
    {
        for (const auto& [s, who, u] : hits)
            if (who == &c && u == unguarded && (serial == -1 || serial == s))
                return true;
        return false;
    }

    bool invincible = false;
    std::set<const thv::CCharacter*> attackers;
    // Each entry is action identity, character hit, unguarded value, in the order that
    // HasHitTarget unpacks them.
    std::vector<std::tuple<std::int32_t, const thv::CCharacter*, std::uint8_t>> hits;
};

class Conditions : public aitest::AiTest {
protected:
    // Characters at distance r and angle a (degrees from the observer's facing, +z).
    TestCharacter* At(float degrees, float r, std::int32_t side = -2)
    {
        // Sine goes to x and cosine to z, so 0 degrees lies on +z and 90 on +x: At(90, 10) lands
        // at about (10, 0, 0). The observer has to stand at the origin for r to be its distance.
        const float a = degrees * 3.14159265f / 180.0f;
        return Add(side, D3DXVECTOR3(std::sin(a) * r, 0.0f, std::cos(a) * r));
    }
    // Which of the characters pass the condition for the observer, in list order; the filter
    // over plain pointers must keep the same ones in the same order.
    std::vector<thv::CCharacter*> Pass(const AiConditionSpec& record, thv::CCharacter* observer,
                                       const std::vector<thv::CCharacter*>& candidates)
    {
        // One node serves both filters, which run one after the other. Pass therefore suits only
        // conditions that give the same answer twice in a row.
        const thv::SchemeNodeRef node = thv::MakeConditionNode(record);
        thv::CandidateList list;
        for (thv::CCharacter* c : candidates)
            list.push_back(c->GetCharacterSelf());
        node->Filter(*observer, list);
        std::vector<thv::CCharacter*> out;
        for (const thv::CharacterEntry& e : list)
            out.push_back(e.get());
        // FilterPointers cuts down the list it is given, so it works on a copy made from the
        // untouched candidates, not on what Filter left over.
        thv::CandidatePointers pointers = candidates;
        node->FilterPointers(*observer, pointers);
        EXPECT_EQ(pointers, out) << "type " << record.type << " op " << record.op << " param " << record.param;
        return out;
    }
    // The op goes through the text parser, which turns an unknown word into 0 without complaint,
    // so a misspelt op here tests the bare condition instead. The target keeps its default.
    static AiConditionSpec Cond(std::uint32_t type, const std::string& op, const std::string& param = "")
    {
        AiConditionSpec c;
        c.type = type;
        c.op = thv::ConditionOpFromText(op);
        c.param = param;
        return c;
    }
    // Installs a new handler with empty fields in place of the one the character had. Call it once
    // per character and keep the reference, since a second call drops whatever was set on the
    // first.
    FakeHandler& Handler(thv::CCharacter* c)
    {
        auto* handler = new FakeHandler(c);
        c->SetDamageHandler(thv::DamageHandlerRef(handler));
        return *handler;
    }
};

// The codes are bit sets: rate is 0x80 and less|rate is 0x81, which leaves 0x1 for less. Written
// forms are rebuilt from the code, so they can differ from the text that was read.
TEST(ConditionWords, OpAndTargetCodes)
{
    struct Case {
        const char* text;
        std::uint32_t code;
        const char* written;
    };
    // The bar is optional on reading but is put back on writing, as lessrate shows. A qualifier
    // with no main word keeps its leading bar, so rate comes back as |rate, and an unknown word
    // gives 0 and empty text.
    const Case ops[] = {{"less|rate", 0x81, "less|rate"}, {"lessrate", 0x81, "less|rate"},
                        {"greater|rank", 0x102, "greater|rank"}, {"on|total", 0x220, "on|total"},
                        {"off", 0x40, "off"}, {"worst", 0x8, "worst"}, {"bogus", 0, ""}, {"rate", 0x80, "|rate"}};
    for (const Case& c : ops) {
        EXPECT_EQ(thv::ConditionOpFromText(c.text), c.code) << c.text;
        EXPECT_EQ(thv::ConditionOpText(c.code), c.written) << c.text;
    }
    // Targets follow the same pattern: self is 0x1 and large is 0x10, so self|large is 0x11, and
    // large alone is written with a leading bar.
    const Case targets[] = {{"enemy|small", 0x24, "enemy|small"}, {"large", 0x10, "|large"},
                            {"partner", 0x2, "partner"}, {"self|large", 0x11, "self|large"}, {"", 0, ""}};
    for (const Case& c : targets) {
        EXPECT_EQ(thv::ConditionTargetFromText(c.text), c.code) << c.text;
        EXPECT_EQ(thv::ConditionTargetText(c.code), c.written) << c.text;
    }
    EXPECT_EQ(thv::ConditionTypeFromName("relation"), 0x10000u);
    // The capital letter is enough to make the lookup fail with 0.
    EXPECT_EQ(thv::ConditionTypeFromName("Distance"), 0u);
    EXPECT_EQ(thv::ConditionTypeName(0x2000), "");
}

TEST(ConditionWords, WrittenElements)
{
    // The same record is written twice, first without a target and then without a param, to show
    // that an empty field leaves its attribute out altogether.
    AiConditionSpec c;
    c.type = thv::COND_STATUS;
    c.op = 0x81;
    c.param = "hp,30";
    std::ostringstream a;
    thv::WriteCondition(c)->Write(a, "");
    EXPECT_EQ(a.str(), "<if type=\"status\" op=\"less|rate\" param=\"hp,30\"/>");
    c.target = 0x10;
    c.param.clear();
    std::ostringstream b;
    thv::WriteCondition(c)->Write(b, "");
    EXPECT_EQ(b.str(), "<if type=\"status\" op=\"less|rate\" target=\"|large\"/>");
    std::ostringstream d;
    thv::WriteRule(thv::AiActionSpec{thv::RULE_CHASE, "3,los"})->Write(d, "");
    EXPECT_EQ(d.str(), "<do type=\"chase\" param=\"3,los\"/>");
}

TEST(ConditionWords, NodeParameters)
{
    // Builds a node from text so that the getters show what the constructor parsed. Which parts of
    // the param are read depends on both type and op.
    auto node = [](std::uint32_t type, const char* op, const char* param) {
        AiConditionSpec c;
        c.type = type;
        c.op = thv::ConditionOpFromText(op);
        c.param = param;
        return thv::CConditionNode(c);
    };
    // State names add up to a mask. The separator is a space here and a comma in the filter test
    // further down; both are accepted.
    EXPECT_EQ(node(thv::COND_ABNSTATE, "on", "burn stone").GetStateMask(), 0x22u);
    EXPECT_EQ(node(thv::COND_ABNSTATE, "on", "all").GetStateMask(), 0x7Fu);
    EXPECT_EQ(node(thv::COND_DISTANCE, "less", "10").GetNumber(), 10);
    // Top picks by comparison and needs no bound, so the param is ignored and the number stays 0.
    EXPECT_EQ(node(thv::COND_DISTANCE, "top", "10").GetNumber(), 0);
    // The two 4s are unrelated: 0x4 is the key for str, while the number 4 is what follows the
    // comma.
    EXPECT_EQ(node(thv::COND_STATUS, "greater|rank", "str,4").GetStatKey(), 0x4u);
    EXPECT_EQ(node(thv::COND_STATUS, "greater|rank", "str,4").GetNumber(), 4);
    EXPECT_EQ(node(thv::COND_RATE, "and", "40").GetNumber(), 40);
    // The percentage is read only with the op and; any other op leaves it at 0.
    EXPECT_EQ(node(thv::COND_RATE, "rate", "40").GetNumber(), 0);
    EXPECT_FALSE(node(thv::COND_TARGETED, "and", "").GetFlag());
    EXPECT_TRUE(node(thv::COND_TARGETED, "", "").GetFlag());
    // The quotes keep the comma inside the action name, so the name is wa,1 and the no after the
    // closing quote becomes the flag.
    EXPECT_EQ(node(thv::COND_HITTED, "", "'wa,1',no").GetActionName(), "wa,1");
    EXPECT_FALSE(node(thv::COND_HITTED, "", "'wa,1',no").GetFlag());
    // The getters return radians. EXPECT_FLOAT_EQ allows a gap of only 4 ULPs, so this rounded
    // factor has to agree closely with the one the node uses.
    const float deg = 0.0174533f;
    // A start above the end means the sector wraps through 0: 315 to 45 holds both 350 and 10. On
    // and off set their own sectors and override the param, as on with b shows. Two numbers give
    // the bounds directly, and an unknown word gives the full circle.
    struct Sector {
        const char* op;
        const char* param;
        float start, end;
    } sectors[] = {{"on", "b", 295, 65}, {"off", "", 110, 250}, {"", "f", 315, 45}, {"", "l", 45, 135},
                   {"", "b", 135, 225},  {"", "r", 225, 315},   {"", "x", 0, 360},  {"", "10,20", 10, 20},
                   {"", "front", 0, 360}};
    for (const Sector& s : sectors) {
        const thv::CConditionNode n = node(thv::COND_RELATION, s.op, s.param);
        EXPECT_FLOAT_EQ(n.GetSectorStart(), s.start * deg) << s.op << s.param;
        EXPECT_FLOAT_EQ(n.GetSectorEnd(), s.end * deg) << s.op << s.param;
    }
}

TEST_F(Conditions, DistanceTiesAndBounds)
{
    // The observer stands at the origin, with a and b tied at 10, c nearer at 4 and d farther at
    // 11. The tie shows both that bounds are inclusive and which candidate wins.
    TestCharacter* o = Add(1, D3DXVECTOR3(0, 0, 0));
    TestCharacter* a = At(0, 10);
    TestCharacter* b = At(90, 10);
    TestCharacter* c = At(180, 4);
    TestCharacter* d = At(270, 11);
    using V = std::vector<thv::CCharacter*>;
    // Both less and greater include the bound, so a and b at exactly 10 appear in this result and
    // in the next.
    EXPECT_EQ(Pass(Cond(thv::COND_DISTANCE, "less", "10"), o, {a, b, c, d}), (V{a, b, c}));
    EXPECT_EQ(Pass(Cond(thv::COND_DISTANCE, "greater", "10"), o, {a, b, c, d}), (V{a, b, d}));
    EXPECT_EQ(Pass(Cond(thv::COND_DISTANCE, "top"), o, {a, b, c}), (V{a})) << "the earlier wins a tie";
    EXPECT_EQ(Pass(Cond(thv::COND_DISTANCE, "top"), o, {b, a, c}), (V{b}));
    // Worst is the nearest and top the farthest.
    EXPECT_EQ(Pass(Cond(thv::COND_DISTANCE, "worst"), o, {a, b, c, d}), (V{c}));
    EXPECT_EQ(Pass(Cond(thv::COND_DISTANCE, "and", "10"), o, {a, c}), (V{a, c})) << "no number: all stay";
    // The angle condition filters nothing: c stands directly behind the observer and still passes
    // less than 1.
    EXPECT_EQ(Pass(Cond(thv::COND_ANGLE, "less", "1"), o, {a, c}), (V{a, c}));
    // Picking the best of an empty list must give an empty list in both filters.
    EXPECT_TRUE(Pass(Cond(thv::COND_DISTANCE, "top"), o, {}).empty());
}

TEST_F(Conditions, StatusRatesTotalsRanksAndAttributes)
{
    TestCharacter* o = Add(1, D3DXVECTOR3(0, 0, 0));
    TestCharacter* thirty = At(0, 3);
    TestCharacter* thirtyOne = At(0, 4);
    TestCharacter* noFull = At(0, 5);
    thirty->SetHp(30);
    thirtyOne->SetHp(31);
    // Clears the base of the slot that full HP comes from, so there is no full value to take a
    // percentage of.
    noFull->GetParamBlock().GetSlot(2).base = 0;
    noFull->SetHp(50);
    using V = std::vector<thv::CCharacter*>;
    // The rate bound is inclusive, so 30 stays and 31 goes. The character with no full HP passes
    // too, although it has 50 points.
    EXPECT_EQ(Pass(Cond(thv::COND_STATUS, "less|rate", "hp,30"), o, {thirty, thirtyOne, noFull}), (V{thirty, noFull}));
    EXPECT_EQ(Pass(Cond(thv::COND_STATUS, "greater|rate", "hp,31"), o, {thirty, thirtyOne}), (V{thirtyOne}));
    EXPECT_EQ(Pass(Cond(thv::COND_STATUS, "less", "hp,30"), o, {thirty, thirtyOne}), (V{thirty}));
    // The lower HP is listed second, so list order alone cannot produce this result.
    EXPECT_EQ(Pass(Cond(thv::COND_STATUS, "worst", "hp"), o, {thirtyOne, thirty}), (V{thirty}));
    thirty->GetParamBlock().GetSlot(4).base = 20;
    thirtyOne->GetParamBlock().GetSlot(4).base = 10;
    // The base values favour the first character, 20 to 10, but with the bonus the second has 10 +
    // 15 = 25 and wins.
    thirtyOne->GetParamBlock().GetSlot(4).bonus = 15;
    EXPECT_EQ(Pass(Cond(thv::COND_STATUS, "top|total", "str"), o, {thirty, thirtyOne}), (V{thirtyOne}));
    // Even without total the bonus counts: 25 passes the bound of 21, while a base of 10 would
    // not.
    EXPECT_EQ(Pass(Cond(thv::COND_STATUS, "greater", "str,21"), o, {thirty, thirtyOne}), (V{thirtyOne}));
    thirty->ranks = {{0x4, 3}};
    // The rank bound is inclusive as well, and a character with no rank entry for the stat fails
    // it.
    EXPECT_EQ(Pass(Cond(thv::COND_STATUS, "greater|rank", "str,3"), o, {thirty, thirtyOne}), (V{thirty}));
    thirty->attributeKey = 0x100;
    EXPECT_EQ(Pass(Cond(thv::COND_STATUS, "on", "fire"), o, {thirty, thirtyOne}), (V{thirty}));
    EXPECT_EQ(Pass(Cond(thv::COND_STATUS, "off", "fire"), o, {thirty, thirtyOne}), (V{thirtyOne}));
}

TEST_F(Conditions, RelationSectors)
{
    TestCharacter* o = Add(1, D3DXVECTOR3(0, 0, 0));
    // Keyed by angle, so candidates go in and results come out in ascending degrees, which the
    // expected lists rely on.
    std::map<int, thv::CCharacter*> at;
    for (int degrees : {0, 10, 60, 90, 120, 180, 240, 300, 350})
        at[degrees] = At(static_cast<float>(degrees), 5);
    // Runs the filter over the whole ring and turns each surviving pointer back into its angle, so
    // a failure prints degrees instead of addresses.
    auto kept = [&](const char* op, const char* param) {
        std::vector<thv::CCharacter*> all;
        for (auto& [d, c] : at)
            all.push_back(c);
        std::vector<int> out;
        for (thv::CCharacter* c : Pass(Cond(thv::COND_RELATION, op, param), o, all))
            for (auto& [d, k] : at)
                if (k == c)
                    out.push_back(d);
        return out;
    };
    EXPECT_EQ(kept("", "f"), (std::vector<int>{0, 10, 350}));
    // The sector runs from 295 through 0 to 65, so 300 and 60 are in. 90 is in neither this list
    // nor the next, because off starts only at 110.
    EXPECT_EQ(kept("on", ""), (std::vector<int>{0, 10, 60, 300, 350}));
    EXPECT_EQ(kept("off", ""), (std::vector<int>{120, 180, 240}));
    EXPECT_EQ(kept("", "l"), (std::vector<int>{60, 90, 120}));
}

// Under the rounding mode (the arena) a foe a hair off straight ahead measures a full turn,
// rounded past 2 pi: it still stands in front.
TEST_F(Conditions, RelationStraightAheadUnderTheRoundingMode)
{
    TestCharacter* o = Add(1, D3DXVECTOR3(0, 0, 0));
    std::vector<thv::CCharacter*> ahead;
    // The angles lie on both sides of 0. At distance 5, 0.01 degrees moves a character sideways by
    // less than 0.001.
    for (float degrees : {0.0f, 0.005f, 0.01f, 0.02f, 359.99f, 359.995f})
        ahead.push_back(At(degrees, 5));
    // Opened after the characters are placed, so their positions are computed under the normal
    // mode and only the filtering below runs under the rounding one. It lasts to the end of the
    // test.
    bren::CRoundingModeScope rounding(true);
    EXPECT_EQ(Pass(Cond(thv::COND_RELATION, "on", ""), o, ahead), ahead);
    EXPECT_EQ(Pass(Cond(thv::COND_RELATION, "", "f"), o, ahead), ahead);
    EXPECT_TRUE(Pass(Cond(thv::COND_RELATION, "off", ""), o, ahead).empty());
}

TEST_F(Conditions, RatesAbnormalStatesAndInvincibility)
{
    TestCharacter* o = Add(1, D3DXVECTOR3(0, 0, 0));
    TestCharacter* a = At(0, 3);
    TestCharacter* b = At(0, 4);
    using V = std::vector<thv::CCharacter*>;
    // Chance is involved, so a single pass could be luck. 100 must keep everyone and 0 no one on
    // each of the 50 rounds.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(Pass(Cond(thv::COND_RATE, "and", "100"), o, {a, b}), (V{a, b}));
        EXPECT_TRUE(Pass(Cond(thv::COND_RATE, "and", "0"), o, {a, b}).empty());
        EXPECT_TRUE(Pass(Cond(thv::COND_RATE, "", "100"), o, {a, b}).empty()) << "without and the number is 0";
    }
    a->GetDamageHandler().SetAbnormalState(thv::MakeAbnormalState(thv::kAbnormalBurn, 100, thv::HitRef()));
    // One of the listed states is enough for on: a burns but is not stone. Off keeps only those
    // with none of them.
    EXPECT_EQ(Pass(Cond(thv::COND_ABNSTATE, "on", "burn,stone"), o, {a, b}), (V{a}));
    EXPECT_EQ(Pass(Cond(thv::COND_ABNSTATE, "off", "burn,stone"), o, {a, b}), (V{b}));
    EXPECT_EQ(Pass(Cond(thv::COND_ABNSTATE, "on", "poison"), o, {a, b}), (V{}));
    // Done after the state checks, because swapping a handler also swaps what answers for that
    // character's states.
    Handler(b).invincible = true;
    EXPECT_EQ(Pass(Cond(thv::COND_INVINSIBLE, "on"), o, {a, b}), (V{b}));
    EXPECT_EQ(Pass(Cond(thv::COND_INVINSIBLE, "off"), o, {a, b}), (V{a}));
    // This condition looks at the observer and not at the candidates, so it keeps the whole list
    // or nothing. The observer is not yet invincible here.
    EXPECT_EQ(Pass(Cond(thv::COND_SELFINVIN, "off"), o, {a, b}), (V{a, b}));
    Handler(o).invincible = true;
    EXPECT_EQ(Pass(Cond(thv::COND_SELFINVIN, "off"), o, {a, b}), (V{}));
    EXPECT_EQ(Pass(Cond(thv::COND_SELFINVIN, "on"), o, {a, b}), (V{a, b}));
}

TEST_F(Conditions, TargetedAttackerHittedAndSteped)
{
    // The observer gets this definition so that action keys in a param, such as slash, can be
    // resolved to identities.
    const thv::AimlRef definition(new thv::CAiml());
    ASSERT_TRUE(definition->Load(Doc("<aiml><action key='slash' method='wa1'/><action key='kick' method='wa2'/></aiml>")));
    TestCharacter* o = Add(1, D3DXVECTOR3(0, 0, 0), definition);
    TestCharacter* a = At(0, 3);
    TestCharacter* b = At(0, 4);
    using V = std::vector<thv::CCharacter*>;
    Brain(a).SetCurrentTarget(thv::MakeCharacterTarget(o->GetCharacterSelf()));
    Brain(b).SetCurrentTarget(thv::MakePointTarget(D3DXVECTOR3(1, 0, 1), nullptr));
    EXPECT_EQ(Pass(Cond(thv::COND_TARGETED, ""), o, {a, b}), (V{a}));
    EXPECT_EQ(Pass(Cond(thv::COND_TARGETED, "and", "false"), o, {a, b}), (V{b})) << "a point target aims at no one";
    FakeHandler& handler = Handler(o);
    handler.attackers.insert(b);
    EXPECT_EQ(Pass(Cond(thv::COND_ATTACKER, ""), o, {a, b}), (V{b}));
    const std::int32_t slash = definition->FindAction("slash")->GetIdentity();
    // The last value separates the two hits of the same action: a took it unguarded, b guarded. A
    // bare slash asks for unguarded hits and slash,false for guarded ones.
    handler.hits.emplace_back(slash, a, 1);
    handler.hits.emplace_back(slash, b, 0);
    EXPECT_EQ(Pass(Cond(thv::COND_HITTED, "", "slash"), o, {a, b}), (V{a}));
    EXPECT_EQ(Pass(Cond(thv::COND_HITTED, "", "slash,false"), o, {a, b}), (V{b}));
    EXPECT_EQ(Pass(Cond(thv::COND_HITTED, "", "kick"), o, {a, b}), (V{}));
    // The star lifts the limit on the action but not the default on guarding, so b's guarded hit
    // still does not count.
    EXPECT_EQ(Pass(Cond(thv::COND_HITTED, "", "*"), o, {a, b}), (V{a})) << "any action";
    EXPECT_EQ(Pass(Cond(thv::COND_STEPED, ""), o, {a, b}), (V{}));
    // The flag sits on the observer's brain, so it lets all candidates through at once.
    Brain(o).SetEventFlags(1);
    EXPECT_EQ(Pass(Cond(thv::COND_STEPED, ""), o, {a, b}), (V{a, b}));
}

TEST_F(Conditions, EditorSentences)
{
    // The message table is not loaded: each key reads as itself.
    struct Case {
        // Condition and rule types share this table because DescribeCondition handles both.
        std::uint32_t type;
        const char* op;
        const char* param;
        // The expected text is message keys joined with values from the param. For stay, 90 reads
        // as 3 seconds, 30 to the second, while a third part makes the sentence empty. One
        // abnormal state is named, but two read as a general abnormal.
        const char* sentence;
    } cases[] = {
        {thv::COND_STATUS, "less", "hp,0", "dead"},
        {thv::COND_STATUS, "less|rate", "hp,30", "HPga30%less"},
        {thv::COND_STATUS, "greater|rank", "lv,72", "LvgaAgreater"},
        {thv::COND_STATUS, "top|total", "hp", "mostMaxHPgahigh"},
        {thv::COND_STATUS, "greater", "r_fire,5", "atrib_firezokuseinistrong"},
        {thv::COND_STATUS, "on", "mob2", "atrib_mob2mobtypeNo"},
        {thv::COND_DISTANCE, "less", "8", "8mthere"},
        {thv::COND_DISTANCE, "top", "", "mostfar"},
        {thv::COND_ABNSTATE, "on", "burn", "burnstateNo"},
        {thv::COND_ABNSTATE, "off", "burn stone", "abnormalnot"},
        {thv::COND_RATE, "and", "25", "25%rate"},
        {thv::COND_HITTED, "", "slash,no", "Slashguarded"},
        {thv::COND_HITTED, "", "none", "---hitted"},
        {thv::COND_SELFINVIN, "off", "", "selfgainvinsiblenot"},
        {thv::COND_RELATION, "on", "", "front"},
        {thv::RULE_ACTION, "", "stay,90", "3seckanstay"},
        {thv::RULE_ACTION, "", "stay", "stay"},
        {thv::RULE_ACTION, "", "stay,90,1", ""},
        {thv::RULE_CHASE, "", "5,los", "5mchase"},
        {thv::RULE_CHASE, "", "slash", "slashchase"},
        {thv::RULE_LOST, "", "", "lost"},
        {thv::COND_ANGLE, "", "", ""},
    };
    // The name differs from the key by its capital, so the rows show which is used: the hit
    // sentence prints the name Slash, the chase sentence the key slash.
    thv::CAiml definition;
    ASSERT_TRUE(definition.Load(Doc("<aiml><action key='slash' method='cut' name='Slash'/></aiml>")));
    for (const Case& c : cases)
        EXPECT_EQ(thv::DescribeCondition(c.type, thv::ConditionOpFromText(c.op), c.param, &definition), c.sentence)
            << c.param;
    // The size comes before the side here, the reverse of the written form enemy|small.
    EXPECT_EQ(thv::DescribeConditionTarget(0x24), "smallNoenemy");
    EXPECT_EQ(thv::DescribeConditionTarget(0x2), "partner");
}

} // namespace
