// The motion source of a plain model: its tracks, its motion changes by name and the frame
// clamp of SetModelMotionByName.
#include <gtest/gtest.h>

#include "framework/scene/animation_list.h"
#include "framework/scene/model.h"
#include "game/world/motion/behavior_key.h"
#include "game/world/motion/visual_motion_source.h"
#include "tests/game/world/characters/harness/char_harness.h"

namespace {

// A model whose animation list has the motions with the frame counts given.
bren::ref_object<bren::CModel> ModelOf(const std::vector<std::pair<std::string, WORD>>& motions)
{
    bren::ref_object<bren::CModel> model(new bren::CModel());
    model->animationList = bren::ref_object<bren::CAnimationList>(new bren::CAnimationList());
    for (const auto& [name, count] : motions) {
        const bren::AnimationKey keys[2] = {{0, 0}, {WORD(count - 1), 0}};
        bren::CAnimationEntry entry;
        EXPECT_TRUE(entry.Init(name, WORD(count - 1), 2, keys));
        model->animationList->numbersByName[name] = DWORD(model->animationList->entries.size());
        model->animationList->entries.push_back(entry);
    }
    return model;
}

class VisualMotionSource : public ::testing::Test {
protected:
    charharness::BehaviorFiles files;
};

TEST_F(VisualMotionSource, SetModelMotionByNameRestartsAndClampsTheFrame)
{
    auto model = ModelOf({{"em00", 5}, {"em01", 3}});
    model->frame = 2;
    EXPECT_EQ(thv::SetModelMotionByName(*model, "em01", 10), 2) << "the last frame of em01";
    EXPECT_EQ(model->animation, 1);
    EXPECT_EQ(thv::SetModelMotionByName(*model, "em00", 1), 1);
    EXPECT_EQ(model->animation, 0);
    // Mended: an unknown name keeps the motion, only the frame is set.
    EXPECT_EQ(thv::SetModelMotionByName(*model, "nope", 3), 3);
    EXPECT_EQ(model->animation, 0);
    EXPECT_EQ(thv::SetModelMotionByName(*model, "nope", 40), 4);
}

TEST_F(VisualMotionSource, ChangesMotionOnlyWithTheFlagAndRunsTheNewMotionsTracks)
{
    ASSERT_TRUE(files.Write("emo.mta", {"em00", "em01"}, "row 1 em00 5\ncommand Goto\nkey 2 em01,1\n"));
    auto model = ModelOf({{"em00", 5}, {"em01", 3}});
    thv::CVisualMotionSource source(model.get(), "emo.mta");
    ASSERT_FALSE(source.GetTracks().empty());
    EXPECT_EQ(source.ApplyRethink(), 0);
    EXPECT_EQ(source.GetMotionName()->name, "em00");

    thv::NameListEntry entry{"em01", 1};
    EXPECT_EQ(source.ChangeMotionTo(0, entry, 1, nullptr), 0);
    EXPECT_EQ(model->animation, 0) << "flag clear: nothing changes";

    // Frame 0 has no key: nothing happens; on frame 2 the Goto key changes to em01.
    EXPECT_EQ(source.RunTracks(), 0);
    model->frame = 2;
    source.RunTracks();
    EXPECT_EQ(model->animation, 1);
    EXPECT_EQ(model->frame, 1);
    EXPECT_EQ(source.GetMotionIndex(), 1);
    EXPECT_EQ(source.GetMotionFrame(), 1);

    EXPECT_EQ(source.ChangeMotionTo(1, thv::NameListEntry{"em00", 0}, 4, nullptr), 2);
    EXPECT_EQ(model->animation, 0);
    EXPECT_EQ(model->frame, 4);
}

TEST_F(VisualMotionSource, AMissingMotionListLeavesTheSourceWithoutTracks)
{
    auto model = ModelOf({{"em00", 5}});
    thv::CVisualMotionSource source(model.get(), "missing.mta");
    EXPECT_TRUE(source.GetTracks().empty());
    EXPECT_EQ(source.RunTracks(), 0);
}

} // namespace
