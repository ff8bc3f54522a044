// Action positions: the text forms, anchors, variables holding position values, the random box
// drawn once, the position captured at start and the drop onto the ground.
#include "tests/support/rigged_visual.h"
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "game/world/action/action_position.h"
#include "tests/game/world/world_fixture.h"

namespace {

using thv::CActionPosition;
using worldtest::ExpectNear;
using worldtest::NewNode;

// Characters answer the captured anchor with their own node.
class Owner final : public worldtest::TestObject {
public:
    bren::TransformNodeRef GetAttachNode(std::int32_t index) override
    {
        return index == thv::kAnchorCaptured ? GetNode() : TestObject::GetAttachNode(index);
    }
};

class Variables final : public thv::CPositionContext {
public:
    bool GetVariable(const std::string& name, bren::CTypedValue& out) override
    {
        auto it = values.find(name);
        if (it == values.end())
            return false;
        out = it->second;
        return true;
    }
    std::map<std::string, bren::CTypedValue> values;
};

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

TEST(ActionPositionTest, TextForms)
{
    // Each row pairs a text with the fields it must parse to. A leading "!" is dropped from the
    // variable name, while "#" stays part of it. After "?" the first three numbers fill offset and
    // the next three randomUpper; numbers left out count as zero, so "?-1,2.5" gives offset (-1,
    // 2.5, 0) and upper (0, 0, 0). A word without a mark, such as "near", is neither a variable
    // nor an error: it leaves a zero offset.
    const struct {
        const char* text;
        const char* variable;
        D3DXVECTOR3 offset;
        bool random;
        D3DXVECTOR3 upper;
    } cases[] = {
        {"", "", {0, 0, 0}, false, {0, 0, 0}},
        {"!_tPos", "_tPos", {0, 0, 0}, false, {0, 0, 0}},
        {"!", "", {0, 0, 0}, false, {0, 0, 0}},
        {"?0,0,0,2,0,2", "", {0, 0, 0}, true, {2, 0, 2}},
        {"?-1,2.5", "", {-1, 2.5f, 0}, true, {0, 0, 0}},
        {"#hitpos", "#hitpos", {0, 0, 0}, false, {0, 0, 0}},
        {"1,2,3", "", {1, 2, 3}, false, {0, 0, 0}},
        {"1.5:-2:0.25", "", {1.5f, -2, 0.25f}, false, {0, 0, 0}},
        {"1f,2f,3f", "", {1, 2, 3}, false, {0, 0, 0}},
        {"near", "", {0, 0, 0}, false, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The anchor and the land flag come from the arguments, so they must hold whatever the
        // text is.
        const CActionPosition p(-3, c.text, true);
        EXPECT_EQ(p.anchor, -3);
        EXPECT_TRUE(p.projectToLand);
        EXPECT_EQ(p.variableName, c.variable) << c.text;
        EXPECT_EQ(p.offset, c.offset) << c.text;
        EXPECT_EQ(p.randomPending, c.random) << c.text;
        EXPECT_EQ(p.randomUpper, c.upper) << c.text;
    }
    const CActionPosition v(-2, D3DXVECTOR3(4, 5, 6), false);
    EXPECT_EQ(v.offset, D3DXVECTOR3(4, 5, 6));
    EXPECT_TRUE(v.variableName.empty());
    EXPECT_FALSE(v.randomPending);
}

TEST(ActionPositionTest, OffsetTurnsWithTheOwner)
{
    Owner owner;
    owner.Place(D3DXVECTOR3(10, 0, 5), D3DXVECTOR3(1, 0, 0));
    // Worked through: the local Z of 3 adds to X (10 + 3 = 13), the Y of 2 is the height, and the
    // local X of 1 is taken from Z (5 - 1 = 4).
    CActionPosition p(-2, "1,2,3", false);
    // Facing +X: local Z is +X and local X is -Z.
    ExpectNear(p.Resolve(owner, nullptr), 13, 2, 4);
    // Row 4 of the matrix is the same point as Resolve gives; row 3 is the facing and row 2 the up
    // axis.
    const D3DXMATRIX m = p.ResolveMatrix(owner, nullptr);
    ExpectNear(D3DXVECTOR3(m._41, m._42, m._43), 13, 2, 4);
    ExpectNear(D3DXVECTOR3(m._31, m._32, m._33), 1, 0, 0);
    ExpectNear(D3DXVECTOR3(m._21, m._22, m._23), 0, 1, 0);
    // A node of the visual as anchor.
    const bren::TransformNodeRef hand = NewNode("hand");
    hand->SetPosition(0, 1, 0);
    thvtest::Rig(owner).nodes = {hand};
    // The point starts at the node (0, 1, 0), not at the owner's feet, yet the offset still turns
    // with the owner's facing: local Z of 1 becomes +X, giving (1, 1, 0).
    CActionPosition onHand(0, "0,0,1", false);
    ExpectNear(onHand.Resolve(owner, nullptr), 1, 1, 0);
}

TEST(ActionPositionTest, RandomBoxIsDrawnOncePerValue)
{
    Owner owner;
    CActionPosition p(-2, "?0,0,0,2,0,2", false);
    // Taken while the draw is still pending; a copy made after the first Resolve would share the
    // drawn point.
    const CActionPosition copy = p;
    // The first Resolve draws the point and clears randomPending; later calls, ResolveMatrix
    // included, must reuse it.
    const D3DXVECTOR3 first = p.Resolve(owner, nullptr);
    EXPECT_FALSE(p.randomPending);
    EXPECT_EQ(p.Resolve(owner, nullptr), first);
    EXPECT_EQ(p.ResolveMatrix(owner, nullptr)._41, first.x);
    EXPECT_GE(first.x, 0.0f);
    EXPECT_LE(first.x, 2.0f);
    // Both bounds of Y are 0, so the draw has no room on that axis.
    EXPECT_EQ(first.y, 0.0f);
    EXPECT_GE(first.z, 0.0f);
    EXPECT_LE(first.z, 2.0f);
    // A copy made before the draw draws a point of its own.
    CActionPosition other = copy;
    EXPECT_TRUE(other.randomPending);
    EXPECT_NE(other.Resolve(owner, nullptr), first);
}

TEST(ActionPositionTest, VariablesHoldPositionValues)
{
    Owner owner;
    owner.Place(D3DXVECTOR3(1, 0, 1), D3DXVECTOR3(0, 0, 1));
    D3DXMATRIX placement = Identity();
    // The matrix's translation (7, 8, 9) differs on purpose from the stored position (4, 0.5, 6):
    // Resolve must read the position, and ResolveMatrix must return the matrix byte for byte, not
    // one rebuilt from the position or the owner.
    placement._41 = 7;
    placement._42 = 8;
    placement._43 = 9;
    placement._11 = -1;
    Variables vars;
    vars.values["_tPos"].SetString(thv::MakePositionValue(D3DXVECTOR3(4, 0.5f, 6), placement));
    vars.values["count"].SetInt(3);
    // One byte short of the 76 that nineteen floats take, so it must be refused by its length.
    vars.values["short"].SetString(std::string(75, 'x'));

    CActionPosition target(-2, "!_tPos", false);
    ExpectNear(target.Resolve(owner, &vars), 4, 0.5f, 6);
    const D3DXMATRIX m = target.ResolveMatrix(owner, &vars);
    EXPECT_EQ(std::memcmp(&m, &placement, sizeof(m)), 0);
    // No such variable, a variable that is no position value: the offset path from the anchor.
    for (const char* text : {"!missing", "!count", "!short"}) {
        // The text holds only a name, so the offset is zero and the fallback is the owner's own
        // place, (1, 0, 1). A null context must end the same way.
        CActionPosition p(-2, text, false);
        ExpectNear(p.Resolve(owner, &vars), 1, 0, 1);
        ExpectNear(p.Resolve(owner, nullptr), 1, 0, 1);
    }
    // "#" names keep their mark.
    vars.values["#spot"].SetString(thv::MakePositionValue(D3DXVECTOR3(-3, 0, 0), Identity()));
    CActionPosition spot(-2, "#spot", false);
    ExpectNear(spot.Resolve(owner, &vars), -3, 0, 0);
}

TEST(ActionPositionTest, PositionValueLayout)
{
    D3DXMATRIX m = Identity();
    m._42 = 5;
    const std::string value = thv::MakePositionValue(D3DXVECTOR3(1, 2, 3), m);
    ASSERT_EQ(value.size(), thv::kPositionValueSize);
    EXPECT_EQ(value.c_str()[76], '\0');
    // Three floats of position, then the sixteen of the matrix row by row: _42 is at 3 + 3 * 4 + 1
    // = 16.
    float f[19];
    std::memcpy(f, value.data(), sizeof(f));
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[2], 3.0f);
    EXPECT_EQ(f[3], 1.0f);  // _11
    EXPECT_EQ(f[16], 5.0f); // _42
    bren::CTypedValue typed;
    typed.SetString(value);
    D3DXVECTOR3 p;
    D3DXMATRIX back;
    ASSERT_TRUE(thv::ReadPositionValue(typed, &p, &back));
    EXPECT_EQ(p, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(std::memcmp(&back, &m, sizeof(m)), 0);
    // A vector value with the same coordinates is still no position value, and neither is an empty
    // one.
    typed.SetVec3(D3DXVECTOR3(1, 2, 3));
    EXPECT_FALSE(thv::ReadPositionValue(typed, &p, &back));
    EXPECT_FALSE(thv::ReadPositionValue(bren::CTypedValue(), &p, &back));
}

TEST(ActionPositionTest, CapturedAtStart)
{
    Owner owner;
    owner.Place(D3DXVECTOR3(2, 0, 0), D3DXVECTOR3(0, 0, 1));
    CActionPosition p(thv::kAnchorCaptured, "0,1,0", false);
    // Before Capture the result is the origin, without even the offset of 1 in Y.
    ExpectNear(p.Resolve(owner, nullptr), 0, 0, 0);
    // Capture fixes the point with the offset already in it, so the owner's later move and turn
    // change nothing.
    p.Capture(owner);
    ExpectNear(p.Resolve(owner, nullptr), 2, 1, 0);
    owner.Place(D3DXVECTOR3(9, 0, 9), D3DXVECTOR3(1, 0, 0));
    ExpectNear(p.Resolve(owner, nullptr), 2, 1, 0);
    const D3DXMATRIX m = p.ResolveMatrix(owner, nullptr);
    ExpectNear(D3DXVECTOR3(m._41, m._42, m._43), 2, 1, 0);
    // Other anchors ignore Capture.
    CActionPosition plain(-2, "0,1,0", false);
    plain.Capture(owner);
    EXPECT_EQ(plain.captured, D3DXVECTOR3(0, 0, 0));
}

TEST(ActionPositionTest, ProjectToLand)
{
    Owner owner;
    owner.Place(D3DXVECTOR3(3, 5, 3), D3DXVECTOR3(0, 0, 1));
    CActionPosition p(-2, "0,1.5,0", true);
    // Without ground the flag has no effect: 5 + 1.5 = 6.5.
    ExpectNear(p.Resolve(owner, nullptr), 3, 6.5f, 3);
    owner.hasGround = true;
    owner.groundHeight = 2.0f;
    // The ground height replaces the owner's and the offset is kept above it: 2 + 1.5 = 3.5, not
    // 2.
    ExpectNear(p.Resolve(owner, nullptr), 3, 3.5f, 3);
    const D3DXMATRIX m = p.ResolveMatrix(owner, nullptr);
    ExpectNear(D3DXVECTOR3(m._41, m._42, m._43), 3, 3.5f, 3);
    CActionPosition flat(-2, "0,1.5,0", false);
    // With the flag off the ground must not even be looked up, so the probe count has to stay as
    // it was.
    const int probes = owner.probes;
    ExpectNear(flat.Resolve(owner, nullptr), 3, 6.5f, 3);
    EXPECT_EQ(owner.probes, probes);
}

} // namespace
