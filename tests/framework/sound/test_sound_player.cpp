/*
 * Checks how a CSoundPlayer moves its sound's volume: a fade from the starting volume to the
 * target, a fade back down that ends in a stop, and stops without a fade. Each test builds a
 * player from a file name, a starting volume and a target volume, then calls Update by hand. Fades
 * are counted in Update calls and not in time, so the results do not depend on the speed of the
 * machine. Stop hands back a handle that turns empty once its fade is over.
 */
#include <gtest/gtest.h>

#include "framework/sound/sound_player.h"
#include "framework/sound/static_sound.h"
#include "tests/framework/sound/sound_fixture.h"

using namespace bren;
using namespace soundtest;

namespace {

class SoundPlayerTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        Put("song.wav", Wave16(2, 44100, 44100, 8000));
    }
    static CSound8& Sound(CSoundPlayer& p) { return *p.GetSound()[0]; }
    // Updates until the fade is gone; the count of updates that ran a step.
    static int RunFade(CSoundPlayer& p)
    {
        // The cap of 1000 ends the loop if a fade never finishes. The last update, which returns 0
        // and finds the fade gone, is not counted.
        int steps = 0;
        while (p.HasFade() && steps < 1000) {
            if (p.Update() == 0 && !p.HasFade())
                break;
            ++steps;
        }
        return steps;
    }
};

TEST_F(SoundPlayerTest, FadesInAndOutOverLengthByDivisorUpdates)
{
    CSoundPlayer player("song.wav", -10000, 0);
    EXPECT_EQ(Sound(player).GetVolume(), -10000);
    EXPECT_TRUE(Sound(player).IsLooping());
    player.Play(2000, 30);
    std::vector<std::int32_t> indices;
    std::int32_t last = 0;
    for (;;) {
        const std::int32_t index = player.Update();
        if (!player.HasFade())
            break;
        indices.push_back(index);
        // While last is still 0 no step has been recorded, so the first step is held against the
        // starting volume instead.
        ASSERT_GE(Sound(player).GetVolume(), last == 0 ? -10000 : last);
        last = Sound(player).GetVolume();
    }
    // 2000 / 30 is 66 in whole numbers. The 67th Update clears the fade and leaves the loop before
    // it is recorded.
    ASSERT_EQ(indices.size(), 66u);
    EXPECT_EQ(indices.front(), 1);
    EXPECT_EQ(indices.back(), 66);
    EXPECT_EQ(Sound(player).GetVolume(), 0);
    EXPECT_TRUE(Sound(player).IsPlaying());

    SoundHandle fade = player.Stop(2000, 30);
    EXPECT_FALSE(fade.empty());
    EXPECT_EQ(RunFade(player), 66);
    EXPECT_TRUE(fade.empty());
    EXPECT_FALSE(player.IsAlive());
    EXPECT_FALSE(Sound(player).IsPlaying());
    EXPECT_EQ(Sound(player).GetVolume(), -10000);
}

TEST_F(SoundPlayerTest, ALengthBelowTheDivisorEndsAtTheFirstStep)
{
    CSoundPlayer player("song.wav", -10000, -500);
    player.Play(20, 30);
    // 20 / 30 is 0 in whole numbers, so the first step is also the last: it returns index 0 with
    // the target already set, and the next update clears the fade.
    EXPECT_EQ(player.Update(), 0);
    EXPECT_EQ(Sound(player).GetVolume(), -500);
    player.Update();
    EXPECT_FALSE(player.HasFade());
}

TEST_F(SoundPlayerTest, AFadeInTowardsMinus2000EndsExactlyThere)
{
    CSoundPlayer player("song.wav", -10000, -2000);
    player.Play(1000, 30);
    RunFade(player);
    EXPECT_EQ(Sound(player).GetVolume(), -2000);
}

TEST_F(SoundPlayerTest, PlayWhilePlayingOnlyChangesTheVolume)
{
    CSoundPlayer player("song.wav", -10000, 0);
    player.Play(0, 30);
    // Moves the play cursor off 0; at 0 a restart by the second Play would go unnoticed.
    virtual_.Advance(5000);
    auto* sound = dynamic_cast<CStaticSound8*>(&Sound(player));
    ASSERT_NE(sound, nullptr);
    DWORD before = 0;
    sound->GetBuffer()->GetCurrentPosition(&before, nullptr);
    Sound(player).SetVolume(-3000);
    EXPECT_TRUE(player.Play(0, 30));
    DWORD after = 0;
    sound->GetBuffer()->GetCurrentPosition(&after, nullptr);
    EXPECT_EQ(after, before);
    EXPECT_GT(after, 0u);
    EXPECT_EQ(Sound(player).GetVolume(), 0);
}

TEST_F(SoundPlayerTest, StopWithoutFadeStopsAtOnceAndAFadeInIsTurnedAround)
{
    CSoundPlayer player("song.wav", -10000, 0);
    player.Play(2000, 30);
    // 30 of the 66 steps leave the fade-in part of the way up.
    for (int i = 0; i < 30; ++i)
        player.Update();
    const std::int32_t reached = Sound(player).GetVolume();
    EXPECT_GT(reached, -10000);
    player.Stop(1000, 30);
    player.Update();
    EXPECT_LT(Sound(player).GetVolume(), reached); // on from where the fade-in got to
    EXPECT_TRUE(player.Stop(0, 30).empty());
    EXPECT_FALSE(player.IsAlive());
    EXPECT_FALSE(Sound(player).IsPlaying());
    player.Revive();
    EXPECT_TRUE(player.IsAlive());
}

TEST_F(SoundPlayerTest, APlayerWithoutAFileRunsSilently)
{
    // No such file was put in place, yet the player still holds a sound, so the fade keeps its 66
    // steps.
    CSoundPlayer player("nothing", -10000, 0);
    player.Play(2000, 30);
    EXPECT_EQ(RunFade(player), 66);
    SoundHandle fade = player.Stop(2000, 30);
    RunFade(player);
    EXPECT_TRUE(fade.empty());
    EXPECT_FALSE(player.IsAlive());
    player.StopNow();
    EXPECT_FALSE(Sound(player).IsPlaying());
}

} // namespace
