// The scene's music on the virtual sound device: the map's music, pushes and pops of event
// music with their fades, stopping and dropping the stack.
#include <gtest/gtest.h>

#include "framework/sound/sound_manager.h"
#include "game/world/map/map.h"
#include "game/world/map/scene.h"
#include "tests/framework/sound/sound_fixture.h"

namespace {

using bren::CSoundPlayer;
using bren::SoundHandle;

class SceneMusicTest : public soundtest::SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        for (const char* name : {"town.ogg", "event.ogg", "battle.ogg"})
            Put(name, soundtest::Wave16(2, 22050, 22050 * 4, 3000));
        map = thv::MapRef(new thv::CMap(""));
        map->SetBgm("town.ogg");
        ASSERT_TRUE(scene.SetMap(map));
        scene.SetSoundManager(&manager);
    }
    static CSoundPlayer* Player(const bren::ref_object<void*>& handle)
    {
        return static_cast<CSoundPlayer*>(bren::GetSoundHandleTarget(handle));
    }
    // Steps of the sound manager until the player's handle empties (it is retired); -1 when it
    // still plays after 200.
    int StepsUntilRetired(const SoundHandle& music)
    {
        for (int n = 1; n <= 200; ++n) {
            manager.Step();
            if (music.empty())
                return n;
        }
        return -1;
    }

    bren::CSoundManager manager{0, 0, 0, 30, 0};
    thv::MapRef map;
    thv::CScene scene;
};

TEST_F(SceneMusicTest, PushingTheNameThatPlaysFadesNothingAndStillPushes)
{
    scene.PlayMapMusic();
    CSoundPlayer* town = Player(scene.GetMusic());
    ASSERT_NE(nullptr, town);
    EXPECT_EQ("town.ogg", town->GetName());
    thv::MusicEntryRef entry = scene.PushMusic("town.ogg");
    EXPECT_EQ(town, Player(scene.GetMusic()));
    EXPECT_EQ(town, Player(entry->music));
    EXPECT_EQ(1u, scene.GetMusicStack().size());
    EXPECT_EQ(-1, StepsUntilRetired(scene.GetMusic()));
}

TEST_F(SceneMusicTest, PushingAnotherNameFadesTheMapMusicShortly)
{
    scene.PlayMapMusic();
    const SoundHandle town = scene.GetMusic();
    thv::MusicEntryRef entry = scene.PushMusic("event.ogg");
    EXPECT_EQ("event.ogg", Player(scene.GetMusic())->GetName());
    EXPECT_EQ("event.ogg", entry->name);
    const int steps = StepsUntilRetired(town);
    EXPECT_GE(steps, 30); // a fade of 1000
    EXPECT_LE(steps, 40);
    EXPECT_FALSE(scene.GetMusic().empty());
}

TEST_F(SceneMusicTest, PoppingTheLastEntryResumesTheMapMusicAndASecondPopDoesNothing)
{
    scene.PlayMapMusic();
    thv::MusicEntryRef entry = scene.PushMusic("event.ogg");
    const SoundHandle event = scene.GetMusic();
    scene.PopMusic(entry);
    EXPECT_TRUE(scene.GetMusicStack().empty());
    EXPECT_EQ("town.ogg", Player(scene.GetMusic())->GetName());
    const SoundHandle town = scene.GetMusic();
    scene.PopMusic(entry);
    EXPECT_EQ(Player(town), Player(scene.GetMusic()));
    const int steps = StepsUntilRetired(event);
    EXPECT_GE(steps, 60); // a fade of 2000
    EXPECT_LE(steps, 70);
    EXPECT_FALSE(town.empty());
}

TEST_F(SceneMusicTest, PoppingAMiddleEntrySwitchesOnlyWhenTheNamesDiffer)
{
    scene.PlayMapMusic();
    thv::MusicEntryRef first = scene.PushMusic("event.ogg");
    thv::MusicEntryRef second = scene.PushMusic("event.ogg");
    CSoundPlayer* event = Player(scene.GetMusic());
    // Same name below and above: nothing is faded or played.
    scene.PopMusic(first);
    ASSERT_EQ(1u, scene.GetMusicStack().size());
    EXPECT_EQ(second.get(), scene.GetMusicStack().front().get());
    EXPECT_EQ(-1, StepsUntilRetired(scene.GetMusic()));
    EXPECT_EQ(event, Player(scene.GetMusic()));

    // "battle" pushed over "event", then "event" popped from below: the newest name differs, so
    // the popped entry's music fades and the newest name plays (the player already playing it).
    thv::MusicEntryRef third = scene.PushMusic("battle.ogg");
    CSoundPlayer* battle = Player(scene.GetMusic());
    scene.PopMusic(second);
    ASSERT_EQ(1u, scene.GetMusicStack().size());
    EXPECT_EQ(third.get(), scene.GetMusicStack().front().get());
    EXPECT_EQ(battle, Player(scene.GetMusic()));
}

TEST_F(SceneMusicTest, AnEmptyMapMusicLeavesNoCurrentMusicAfterTheLastPop)
{
    map->SetBgm("");
    scene.PlayMapMusic();
    EXPECT_TRUE(scene.GetMusic().empty());
    thv::MusicEntryRef entry = scene.PushMusic("event.ogg");
    const SoundHandle event = scene.GetMusic();
    scene.PopMusic(entry);
    EXPECT_TRUE(scene.GetMusic().empty());
    EXPECT_NE(-1, StepsUntilRetired(event));
}

TEST_F(SceneMusicTest, StopFadesTheCurrentMusicAndDropStopsOnlyTheOthersAtOnce)
{
    scene.PlayMapMusic();
    scene.PushMusic("event.ogg");
    const SoundHandle event = scene.GetMusic();
    scene.PushMusic("battle.ogg");
    const SoundHandle battle = scene.GetMusic();
    scene.DropMusicStack();
    EXPECT_TRUE(scene.GetMusicStack().empty());
    EXPECT_EQ(1, StepsUntilRetired(event)); // a fade of 0
    EXPECT_FALSE(battle.empty());

    scene.PushMusic("event.ogg");
    scene.StopMusic();
    EXPECT_TRUE(scene.GetMusicStack().empty());
    const int steps = StepsUntilRetired(scene.GetMusic());
    EXPECT_GE(steps, 60);
    EXPECT_LE(steps, 70);
}

} // namespace
