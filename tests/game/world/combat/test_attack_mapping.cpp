// The named accessors of the attack hit record: a row that tools/tbltool builds from the named
// layout of the sample's attack-table source reads back through the accessors, and the
// setters write the same bits.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "game/data/attack_tables.h"
#include "tests/game/data/tables_fixture.h"

namespace {

using thv::CAttackData;
using thv::CAttackHitRecord;

// The record lines of the sample's source (media/boot/ra_ht.tbl.txt), which names the fields.
std::string SampleLayout()
{
    std::ifstream in(thvtest::SourceDir() / "media/boot/ra_ht.tbl.txt");
    std::string layout, line;
    while (std::getline(in, line)) {
        if (line == "data")
            break;
        if (line.rfind("key", 0) == 0 || line.rfind("record", 0) == 0 || line == "sort")
            layout += line + "\n";
    }
    return layout + "data\n";
}

class AttackMappingTest : public tablestest::TablesTest {
protected:
    void TearDown() override
    {
        CAttackData::Clear();
        TablesTest::TearDown();
    }
};

TEST_F(AttackMappingTest, NamedFieldsRoundTripThroughTbltool)
{
    // owner name index | attach mode, attach index, timing, param3, grade, notify count |
    // hit count, re-hit delay, duration, damage factor, combo growth, reaction level |
    // flags, attributes, effect chance, guard gauge, special effect, element, knockback g, a |
    // rate, launch g, a, decay g, a, stagger g, a | points, radii | effect, sound, action,
    // shape, mode
    const std::string row = "capsule\tswdX\t2\t"
                            "-3\t4\t2\t0\t1\t3\t"
                            "5\t12\t40\t1.25\t0.075\t3\t"
                            "0x80000001\t0x9\t37.5\t-300\t2086\t1\t0.35\t0.2\t"
                            "0.5\t0.4\t0.3\t0.85\t0.95\t1000\t-2\t"
                            "0\t0.9\t0\t0\t0.9\t1.5\t0.3\t0.6\t"
                            "-1\t2\t\t1\t0\n";
    Build("ra_ht.tbl", SampleLayout() + row);
    Build("ra_ef.tbl", "key str8\nrecord str32 u8 u32 u8 i8 u8 i8 i8 f32 f32 f32 f32 f32 f32 f32\nsort\ndata\n");
    Build("ra_se.tbl", "key str8\nrecord str32 u8 u32\nsort\ndata\n");
    Build("ra_vo.tbl", "key str8\nrecord str32 u8 u32\nsort\ndata\n");
    thv::LoadAttackTables();
    const CAttackHitRecord* found = CAttackData::Find(CAttackData::HitsOf("capsule"), "swdX", 2);
    ASSERT_NE(found, nullptr);
    const CAttackHitRecord& h = *found;
    EXPECT_EQ(h.GetAttachMode(), -3);
    EXPECT_EQ(h.GetAttachIndex(), 4);
    EXPECT_EQ(h.GetTimingKind(), 2);
    EXPECT_EQ(h.GetNotifyByte(), 80);
    EXPECT_EQ(h.GetNotifyCount(), 3);
    EXPECT_EQ(h.GetHitCount(), 5);
    EXPECT_EQ(h.GetRehitDelay(), 12);
    EXPECT_EQ(h.GetDuration(), 40);
    EXPECT_FLOAT_EQ(h.GetDamageFactor(), 1.25f);
    EXPECT_FLOAT_EQ(h.GetComboGrowth(), 0.075f);
    EXPECT_EQ(h.GetReactionLevel(), 3);
    EXPECT_EQ(h.GetFlags(), 0x80000001u);
    EXPECT_EQ(h.GetAttributes(), 0x9u);
    EXPECT_FLOAT_EQ(h.GetEffectChance(), 37.5f);
    EXPECT_EQ(h.GetGuardGaugeValue(), -300);
    EXPECT_EQ(h.GetSpecialEffect(), 2086);
    EXPECT_EQ(h.GetElement(), 0x100u);
    EXPECT_FLOAT_EQ(h.GetKnockbackSpeed(false), 0.35f);
    EXPECT_FLOAT_EQ(h.GetKnockbackSpeed(true), 0.2f);
    EXPECT_FLOAT_EQ(h.rate, 0.5f);
    EXPECT_FLOAT_EQ(h.GetLaunchSpeed(false), 0.4f);
    EXPECT_FLOAT_EQ(h.GetLaunchSpeed(true), 0.3f);
    EXPECT_FLOAT_EQ(h.GetKnockbackDecay(false), 0.85f);
    EXPECT_FLOAT_EQ(h.GetKnockbackDecay(true), 0.95f);
    EXPECT_EQ(h.GetStagger(false), 1000);
    EXPECT_EQ(h.GetStagger(true), -2);
    EXPECT_EQ(h.GetPointB(), D3DXVECTOR3(0, 0.9f, 1.5f));
    EXPECT_FLOAT_EQ(h.GetStartRadius(), 0.3f);
    EXPECT_FLOAT_EQ(h.GetEndRadius(), 0.6f);
    EXPECT_EQ(h.GetImpactSound(), 2);
    EXPECT_EQ(h.GetShapeKind(), 1);

    // The setters give the same bits as the file.
    CAttackHitRecord w;
    w.SetRehitDelay(12);
    w.SetComboGrowth(0.075f);
    w.SetEffectChance(37.5f);
    w.SetGuardGaugeValue(-300);
    w.SetSpecialEffect(2086);
    w.SetKnockbackSpeed(false, 0.35f);
    w.SetKnockbackSpeed(true, 0.2f);
    w.SetLaunchSpeed(false, 0.4f);
    w.SetLaunchSpeed(true, 0.3f);
    w.SetKnockbackDecay(false, 0.85f);
    w.SetKnockbackDecay(true, 0.95f);
    w.SetStagger(true, -2);
    w.SetStagger(false, 1000);
    EXPECT_EQ(w.param5, h.param5);
    EXPECT_EQ(w.param7, h.param7);
    EXPECT_EQ(w.param9, h.param9);
    EXPECT_EQ(w.param10, h.param10);
    EXPECT_EQ(w.param11, h.param11);
    EXPECT_EQ(w.param12, h.param12);
    EXPECT_EQ(w.param13, h.param13);
    EXPECT_EQ(w.param14, h.param14);
    EXPECT_EQ(w.param15, h.param15);
    EXPECT_EQ(w.param16, h.param16);
    EXPECT_EQ(w.param17, h.param17);
}

TEST_F(AttackMappingTest, SampleBlowReadsByName)
{
    // The sample's system rows (the others name action definitions this test does not have).
    std::ifstream in(thvtest::SourceDir() / "media/boot/ra_ht.tbl.txt");
    std::string rows, line;
    while (std::getline(in, line)) {
        if (line.rfind("sys\t", 0) == 0)
            rows += line + "\n";
    }
    ASSERT_FALSE(rows.empty());
    Build("ra_ht.tbl", SampleLayout() + rows);
    Build("ra_ef.tbl", "key str8\nrecord str32 u8 u32 u8 i8 u8 i8 i8 f32 f32 f32 f32 f32 f32 f32\nsort\ndata\n");
    Build("ra_se.tbl", "key str8\nrecord str32 u8 u32\nsort\ndata\n");
    Build("ra_vo.tbl", "key str8\nrecord str32 u8 u32\nsort\ndata\n");
    thv::LoadAttackTables();
    const CAttackHitRecord* blow = CAttackData::Find(CAttackData::HitsOf("sys"), "blow", 0);
    ASSERT_NE(blow, nullptr);
    EXPECT_FLOAT_EQ(blow->GetKnockbackSpeed(false), 0.3f);
    EXPECT_FLOAT_EQ(blow->GetKnockbackDecay(true), 0.95f);
    EXPECT_EQ(blow->GetStagger(false), 40);
    EXPECT_EQ(blow->GetReactionLevel(), 15); // a knock-down
}

} // namespace
