// Visual modifications from files: table entries, exact texture keys, disabled regions, the
// transform in document order, and a missing file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "framework/core/exception.h"
#include "framework/scene/transform_node.h"
#include "game/world/visual/vmod.h"
#include "tests/game/world/visual/viml_fixture.h"

namespace {

using thv::CVmod;

// Returns the matrix by value so that it can be passed directly as a constructor argument.
D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

class VmodTest : public visualtest::DefinitionTest {
protected:
    // The matrix the modification leaves on a node at the origin.
    D3DXMATRIX Applied(const std::string& body)
    {
        // Each call overwrites the same file and uses a new modification and node, so the result
        // holds nothing from an earlier call.
        PutFile("t.vmod", "<vmod>" + body + "</vmod>");
        CVmod vmod;
        EXPECT_TRUE(vmod.Load("t.vmod"));
        bren::CTransformNode node("visual", Identity(), nullptr);
        vmod.ApplyTransform(node);
        return node.GetWorldMatrix();
    }
};

TEST_F(VmodTest, TableEntries)
{
    // Repeated and differently cased entries are deliberate: the later value for key 3 wins, so 3
    // becomes 9 and not 7.
    PutFile("m.vmod", "<vmod><replaceid key=\"3\" value=\"7\"/><replaceid key=\"3\" value=\"9\"/>"
                      "<replacesyncid key=\"5\" value=\"0xffffffff\"/><replacetexture key=\"Skin\" value=\"b\"/>"
                      "<replaceparent key=\"-1\" value=\"4\"/><replaceani key=\"a\" value=\"c\"/>"
                      "<disableregion type=\"weapon\"/><disableregion type=\"weapon\"/>"
                      "<disableregion type=\"Weapon\"/></vmod>");
    CVmod vmod;
    ASSERT_TRUE(vmod.Load("m.vmod"));
    std::uint32_t id = 3;
    EXPECT_TRUE(vmod.ReplaceId(id));
    EXPECT_EQ(id, 9u);
    std::uint32_t sync = 5;
    // A stored value of 0xffffffff selects the caller's second argument, so 5 becomes 8.
    EXPECT_TRUE(vmod.ReplaceSyncId(sync, 8));
    EXPECT_EQ(sync, 8u);
    sync = 6;
    // Without an entry for 6 the second argument is not used, and the id stays as it was.
    EXPECT_FALSE(vmod.ReplaceSyncId(sync, 8));
    EXPECT_EQ(sync, 6u);
    std::string texture = "skin";
    EXPECT_FALSE(vmod.ReplaceTexture(texture));
    texture = "Skin";
    EXPECT_TRUE(vmod.ReplaceTexture(texture));
    EXPECT_EQ(texture, "b");
    // The key -1 is matched like any other number.
    std::int32_t parent = -1;
    EXPECT_TRUE(vmod.ReplaceParent(parent));
    EXPECT_EQ(parent, 4);
    std::string ani = "a";
    EXPECT_TRUE(vmod.ReplaceAni(ani));
    EXPECT_EQ(ani, "c");
    // Each "weapon" adds an 80, without removing duplicates. "Weapon" differs in case and adds
    // nothing.
    EXPECT_EQ(vmod.disabledRegions, (std::vector<std::uint8_t>{80, 80}));
    EXPECT_TRUE(vmod.transform.empty());
}

TEST_F(VmodTest, MissingFileAndMissingAttributes)
{
    CVmod vmod;
    // A missing file is reported by the return value alone, with no exception and no error box.
    EXPECT_FALSE(vmod.Load("none.vmod"));
    std::uint32_t id = 3;
    EXPECT_FALSE(vmod.ReplaceId(id));
    std::string text = "x";
    EXPECT_FALSE(vmod.ReplaceTexture(text));
    EXPECT_TRUE(vmod.ids.empty() && vmod.textures.empty() && vmod.transform.empty());
    EXPECT_TRUE(Boxes().empty());

    PutFile("bad.vmod", "<vmod>\n<replaceid key=\"3\"/></vmod>");
    CVmod bad;
    try {
        bad.Load("bad.vmod");
        ADD_FAILURE() << "no exception";
    } catch (const bren::Common::CException& e) {
        EXPECT_EQ(ErrorOf(e.what()), "NotFound:value(2)");
    }
    // The table must exist before it is dereferenced below. The entry for key 3 was made before
    // its value was read, so it remains with 0.
    ASSERT_FALSE(bad.ids.empty());
    EXPECT_EQ(bad.ids->at(3), 0u);
}

TEST_F(VmodTest, Transforms)
{
    const D3DXMATRIX moved = Applied("<transform translation=\"1:2:3\" axis=\"0:1:0\" angle=\"90\"/>");
    EXPECT_FLOAT_EQ(moved._41, 1);
    EXPECT_FLOAT_EQ(moved._43, 3);
    // The element also asks for a quarter turn, which would make this 0. It stays 1: with a
    // translation present, axis and angle are not applied.
    EXPECT_FLOAT_EQ(moved._11, 1);

    const D3DXMATRIX none = Applied("<transform axis=\"0:1:0\"/>");
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // An axis without an angle changes nothing, down to the last bit.
    EXPECT_EQ(std::memcmp(&none, &identity, sizeof identity), 0);

    // A quarter turn about y takes +x to -z.
    const D3DXMATRIX turned = Applied("<transform axis=\"0,1,0\" angle=\"90\"/>");
    // The first row is where +x goes, here (0, 0, -1). The tolerance covers the rounding of a 90
    // degree cosine.
    EXPECT_NEAR(turned._11, 0, 1e-6);
    EXPECT_NEAR(turned._13, -1, 1e-6);

    // Document order: moved first, then turned about the origin.
    const D3DXMATRIX both = Applied("<transform translation=\"1:0:0\"/><transform axis=\"0:1:0\" angle=\"90\"/>");
    // The point (1, 0, 0) is turned to (0, 0, -1). In the opposite order it would end at (1, 0,
    // 0).
    EXPECT_NEAR(both._41, 0, 1e-6);
    EXPECT_NEAR(both._43, -1, 1e-6);

    CVmod plain;
    bren::CTransformNode node("visual", Identity(), nullptr);
    node.SetPosition(4, 5, 6);
    // A modification that was never loaded has no transform and must keep the node's position.
    plain.ApplyTransform(node);
    EXPECT_FLOAT_EQ(node.GetWorldMatrix()._42, 5);
}

} // namespace
