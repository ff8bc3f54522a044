// The definition block read through a visual definition: default and read spheres, effects with
// absent fields, scale entries, Merge and Clear.
#include <gtest/gtest.h>

#include <string>

#include "game/world/visual/viml.h"
#include "tests/game/world/visual/viml_fixture.h"

namespace {

using thv::CDefinitionBlock;
using thv::CViml;

// Parses small definition texts and checks the block they leave behind, beside blocks built by
// hand. Read wraps a body in the root element, parses it and returns the block by value, so a test
// can go on using it after the parser object is gone. The tests cover the fallback spheres, values
// that are absent or unreadable, and what Merge and Clear keep.
class DefinitionBlockTest : public visualtest::DefinitionTest {
protected:
    CDefinitionBlock Read(const std::string& body)
    {
        CViml viml;
        const std::string text = "<viml>" + body + "</viml>";
        EXPECT_TRUE(viml.Parse(text.data(), std::uint32_t(text.size()), 0, 0)) << body;
        return viml.block;
    }
};

TEST_F(DefinitionBlockTest, DefaultSpheres)
{
    CDefinitionBlock block;
    const thv::SphereRef head = block.GetHead();
    EXPECT_EQ(head->parent, 6);
    EXPECT_FLOAT_EQ(head->radius, 0.5f);
    // The same pointer on a second call shows that the default sphere is one shared object, not a
    // new one for each call.
    EXPECT_EQ(block.GetHead().get(), head.get());
    EXPECT_EQ(block.GetFoot()->parent, -2);
    EXPECT_EQ(block.GetFocus()->parent, 7);
    block.SetHead(thv::SphereRef(new thv::CSphere(1, 2.0f, D3DXVECTOR3(0, 0, 0))));
    EXPECT_EQ(block.GetHead()->parent, 1);
    // An empty reference takes the block's own sphere away, so the shared default shows through
    // again.
    block.SetHead(thv::SphereRef());
    EXPECT_EQ(block.GetHead().get(), head.get());
}

TEST_F(DefinitionBlockTest, SpheresRead)
{
    // A repeated foot replaces the one before it, while a repeated hitcollision adds an entry. The
    // letters in pushsphere stand for numbers that can't be read.
    CDefinitionBlock block = Read("<head radius=\"0.3\"/><foot parent=\"1\"/><foot parent=\"4\" pos=\"1,2,3\"/>"
                                  "<pushsphere parent=\"x\" radius=\"y\"/><hitcollision rate=\"0.25\"/>"
                                  "<hitcollision/><extcollision parent=\"5\" radius=\"0.2\"/>");
    // A sphere that was read without a parent gets -2, not the 6 of the default head.
    EXPECT_EQ(block.GetHead()->parent, -2);
    EXPECT_FLOAT_EQ(block.GetHead()->radius, 0.3f);
    EXPECT_EQ(block.GetHead()->pos, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(block.GetFoot()->parent, 4);
    EXPECT_EQ(block.GetFoot()->pos, D3DXVECTOR3(1, 2, 3));
    ASSERT_EQ(block.GetPushSpheres().size(), 1u);
    // Unreadable numbers end as the same values as absent ones: parent -2 and radius 0.5.
    EXPECT_EQ(block.GetPushSpheres()[0].parent, -2);
    EXPECT_FLOAT_EQ(block.GetPushSpheres()[0].radius, 0.5f);
    ASSERT_EQ(block.GetHitCollisions().size(), 2u);
    EXPECT_FLOAT_EQ(block.GetHitCollisions()[0].rate, 0.25f);
    EXPECT_FLOAT_EQ(block.GetHitCollisions()[1].rate, 1.0f);
    ASSERT_EQ(block.GetExtCollisions().size(), 1u);
    EXPECT_FALSE(block.GetExtCollisions()[0].armed);
    EXPECT_EQ(block.GetExtCollisions()[0].parent, 5);
}

TEST_F(DefinitionBlockTest, EffectsAndScaleEntries)
{
    // Ids may be decimal or hexadecimal (0x10 is 16), and vectors may be split by colons or
    // commas. The parent "up" is no number.
    CDefinitionBlock block = Read("<effect id=\"12\"/><effect id=\"0x10\" parent=\"up\" pos=\"1:2:3\" dir=\"0,0,1\" "
                                  "scale=\"2\" timelag=\"on\"/><effect id=\"3\" parent=\"-2\"/>"
                                  "<scale scale=\"1.5\"/><scale index=\"2\" scale=\"0.5\"/>");
    ASSERT_EQ(block.GetEffects().size(), 3u);
    const auto& plain = block.GetEffects()[0];
    EXPECT_EQ(plain.id, 12u);
    EXPECT_TRUE(plain.parent.empty() && plain.pos.empty() && plain.dir.empty() && plain.scale.empty());
    EXPECT_FALSE(plain.timelag);
    const auto& full = block.GetEffects()[1];
    EXPECT_EQ(full.id, 16u);
    // An unreadable parent counts as absent. The third effect gives -2 explicitly and has a
    // parent, so absence and -2 stay distinct.
    EXPECT_TRUE(full.parent.empty());
    ASSERT_FALSE(full.pos.empty());
    EXPECT_EQ(*full.pos, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(*full.dir, D3DXVECTOR3(0, 0, 1));
    EXPECT_FLOAT_EQ(*full.scale, 2.0f);
    EXPECT_TRUE(full.timelag);
    ASSERT_FALSE(block.GetEffects()[2].parent.empty());
    EXPECT_EQ(*block.GetEffects()[2].parent, -2);
    ASSERT_EQ(block.GetScaleEntries().size(), 2u);
    // An entry without an index gets -1, which sets it apart from one that names an index, such as
    // the 2 below.
    EXPECT_EQ(block.GetScaleEntries()[0].index, -1);
    EXPECT_FLOAT_EQ(block.GetScaleEntries()[0].scale, 1.5f);
    EXPECT_EQ(block.GetScaleEntries()[1].index, 2);
}

TEST_F(DefinitionBlockTest, MergeAndClear)
{
    CDefinitionBlock first = Read("<head radius=\"1\"/><effect id=\"1\"/><scale scale=\"2\"/>");
    CDefinitionBlock second = Read("<head radius=\"2\"/><effect id=\"2\"/><pushsphere/>");
    CDefinitionBlock headless = Read("<effect id=\"3\"/>");
    first.Merge(second);
    // Merge takes over the other block's sphere by reference, so both blocks now share one head.
    EXPECT_EQ(first.GetHead().get(), second.GetHead().get());
    // A block without a head of its own leaves the earlier one in place; the default must not
    // overwrite it.
    first.Merge(headless);
    EXPECT_EQ(first.GetHead().get(), second.GetHead().get());
    // Lists are appended in merge order, giving the ids 1, 2, 3.
    ASSERT_EQ(first.GetEffects().size(), 3u);
    EXPECT_EQ(first.GetEffects()[0].id, 1u);
    EXPECT_EQ(first.GetEffects()[2].id, 3u);
    EXPECT_EQ(first.GetPushSpheres().size(), 1u);
    first.Clear();
    EXPECT_TRUE(first.GetEffects().empty());
    EXPECT_TRUE(first.GetScaleEntries().empty());
    EXPECT_TRUE(first.GetPushSpheres().empty());
    // Clear empties the lists but keeps the spheres: the radius is still the 2 merged from the
    // second block, not the default 0.5.
    EXPECT_FLOAT_EQ(first.GetHead()->radius, 2.0f);
}

} // namespace
