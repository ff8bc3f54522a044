/*
 * Tests the manager that plays music by name and effects and voices from banks, each with its own
 * volume. A piece of music goes from PlayBgm into the active list, through an optional fade after
 * a stop, and then into a short list of stopped players from which it can be played again. Fades
 * and retirement move on only when Step is called, so the tests count steps, and a handle turning
 * empty shows that its target is gone.
 */
#include <gtest/gtest.h>

#include "framework/sound/sound_manager.h"
#include "framework/sound/static_sound.h"
#include "tests/framework/sound/bank_fixture.h"

using namespace bren;
using namespace soundtest;

namespace {

class SoundManagerTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // Music names are used as they stand, so these files have no extension, while the bank
        // tables below get theirs added. Each piece is one second of stereo.
        for (const char* name : {"a", "b", "c", "d", "e", "f", "g"})
            Put(name, Wave16(2, 44100, 44100, 6000));
        Put("hit.wav", Wave16(1, 44100, 4410, 3000));
        Put("se.tbl", BankTable({{2, "hit"}}));
        Put("vo.tbl", BankTable({{1, "hit"}}));
    }
    // The cast is not checked, so the handle must be one that PlayBgm returned, not one for a
    // fade.
    static CSoundPlayer* Player(const ref_object<void*>& handle)
    {
        return static_cast<CSoundPlayer*>(GetSoundHandleTarget(handle));
    }
    static CSound8& Sound(CSoundPlayer* p) { return *p->GetSound()[0]; }
    static DWORD Cursor(CSoundPlayer* p)
    {
        DWORD at = 0;
        dynamic_cast<CStaticSound8&>(Sound(p)).GetBuffer()->GetCurrentPosition(&at, nullptr);
        return at;
    }
    static void Steps(CSoundManager& m, int n)
    {
        for (int i = 0; i < n; ++i)
            m.Step();
    }
};

TEST_F(SoundManagerTest, OnePlayerPerNameAndNoRestart)
{
    // The first three arguments are the volumes for music, voices and effects, in that order.
    CSoundManager m(-500, 0, 0, 30, 0);
    EXPECT_TRUE(m.PlayBgm("").empty());
    SoundHandle first = m.PlayBgm("a");
    CSoundPlayer* p = Player(first);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Sound(p).GetVolume(), -500);
    EXPECT_TRUE(Sound(p).IsPlaying());
    virtual_.Advance(3000);
    // Playing a piece that is already active gives back the same player, and the cursor stays
    // where it had got to.
    SoundHandle second = m.PlayBgm("a");
    EXPECT_EQ(Player(second), p);
    EXPECT_EQ(m.GetActiveBgm().size(), 1u);
    EXPECT_GT(Cursor(p), 0u);
}

TEST_F(SoundManagerTest, AReplayCancelsAFadeOut)
{
    CSoundManager m(-500, 0, 0, 30, 0);
    SoundHandle music = m.PlayBgm("a");
    SoundHandle fade = m.StopBgm(music, 2000);
    EXPECT_FALSE(fade.empty());
    Steps(m, 10);
    EXPECT_LT(Sound(Player(music)).GetVolume(), -500);
    m.PlayBgm("a");
    EXPECT_TRUE(fade.empty());
    EXPECT_EQ(Sound(Player(music)).GetVolume(), -500);
    // 100 steps are more than the 66 a fade of 2000 takes, so a fade that was still running would
    // have retired the piece by now.
    Steps(m, 100);
    EXPECT_TRUE(Player(music)->IsAlive());
    EXPECT_FALSE(m.IsBgmIdle());
}

TEST_F(SoundManagerTest, AFadedPieceIsRetiredTheStepAfterItsFade)
{
    CSoundManager m(0, 0, 0, 30, 0);
    SoundHandle music = m.PlayBgm("a");
    SoundHandle fade = m.StopBgm(music, 2000);
    // The length fits 2000 divided by the constructor's 30, which is 66 whole steps. The fade is
    // therefore still alive after 65.
    Steps(m, 65);
    EXPECT_FALSE(fade.empty());
    m.Step(); // the 66th step ends the fade
    EXPECT_TRUE(fade.empty());
    EXPECT_FALSE(music.empty());
    EXPECT_FALSE(m.IsBgmIdle());
    m.Step(); // retired
    EXPECT_TRUE(music.empty());
    EXPECT_TRUE(m.IsBgmIdle());
    EXPECT_EQ(m.GetStoppedBgm().size(), 1u);

    SoundHandle other = m.PlayBgm("b");
    // A stop with no fade time gives no fade handle, yet the piece stays until the next step
    // retires it.
    EXPECT_TRUE(m.StopBgm(other, 0).empty());
    EXPECT_FALSE(other.empty());
    m.Step();
    EXPECT_TRUE(other.empty());
    EXPECT_TRUE(m.StopBgmByName("zzz", 2000).empty());
    // The handle has been empty since the piece was retired, and stopping it again must do no
    // harm.
    EXPECT_TRUE(m.StopBgm(other, 2000).empty());
}

TEST_F(SoundManagerTest, FiveStoppedPlayersAreKeptAndReusedFromTheStart)
{
    CSoundManager m(0, 0, 0, 30, 0);
    // Raw pointers do not keep a player alive. The one for "a" must not be followed once that
    // player is released; the entry used later belongs to "c".
    std::vector<CSoundPlayer*> players;
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
        players.push_back(Player(m.PlayBgm(name)));
        m.StopBgmByName(name, 0);
        // Without this step the piece would only be marked as stopped and not yet be in the
        // stopped list.
        m.Step();
    }
    ASSERT_EQ(m.GetStoppedBgm().size(), 5u);
    EXPECT_EQ(m.GetStoppedBgm().front()->GetName(), "b"); // "a" was released
    SoundHandle again = m.PlayBgm("c");
    EXPECT_EQ(Player(again), players[2]);
    EXPECT_EQ(m.GetStoppedBgm().size(), 4u);
    EXPECT_TRUE(Player(again)->IsAlive());
    EXPECT_EQ(Cursor(Player(again)), 0u);
    EXPECT_TRUE(Sound(Player(again)).IsPlaying());
    m.ClearStoppedBgm();
    EXPECT_TRUE(m.GetStoppedBgm().empty());
}

TEST_F(SoundManagerTest, StopAllFadesEveryPieceAndTheVolumeFollowsTheChannel)
{
    CSoundManager m(-3000, 0, 0, 30, 0);
    SoundHandle a = m.PlayBgm("a");
    SoundHandle b = m.PlayBgm("b");
    EXPECT_EQ(Sound(Player(a)).GetVolume(), -3000);
    m.SetBgmVolume(-1000);
    EXPECT_EQ(Sound(Player(a)).GetVolume(), -1000);
    EXPECT_EQ(Sound(Player(b)).GetMaxVolume(), -1000);
    m.StopAllBgm(1000);
    // 1000 / 30 gives 33 steps of fading, and one more retires both pieces.
    Steps(m, 34);
    EXPECT_TRUE(m.IsBgmIdle());
    EXPECT_TRUE(a.empty() && b.empty());
}

TEST_F(SoundManagerTest, EffectsFollowTheirVolumeAndTheBank)
{
    CSoundManager m(0, 0, -10000, 30, 0);
    EXPECT_EQ(m.GetSeVolume(), -10000);
    // The manager passes its effect volume on to a bank set later.
    m.SetSeBank(ref_object<CSoundBank>(new CSoundBank("se.tbl", "", false, true, false, 524288)));
    CSoundBankEntryBase* entry = m.GetSeBank()->Find(2);
    locked_ref_object<CSound8> hit;
    entry->GetSound(hit, 0);
    EXPECT_EQ(hit[0]->GetVolume(), -10000); // the constructor's volume, kept for the bank
    // At -10000 the effect is not started at all, and the call returns false just as it does for
    // an unknown id.
    EXPECT_FALSE(m.PlaySe(2));
    EXPECT_FALSE(hit[0]->IsPlaying());
    m.SetSeVolume(-2000);
    EXPECT_TRUE(m.PlaySe(2));
    EXPECT_TRUE(hit[0]->IsPlaying());
    EXPECT_EQ(hit[0]->GetVolume(), -2000);
    EXPECT_FALSE(m.PlaySe(77));
}

TEST_F(SoundManagerTest, VoiceBanksTakeTheVoiceVolumeAndGoneOnesAreDropped)
{
    CSoundManager m(0, -700, 0, 30, 0);
    ref_object<CSoundBank> kept = m.CreateVoiceBank("vo.tbl", "");
    ref_object<CSoundBank> dropped = m.CreateVoiceBank("vo.tbl", "");
    locked_ref_object<CSound8> voice;
    kept->Find(1)->GetSound(voice, 0);
    EXPECT_EQ(voice[0]->GetVolume(), -700);
    // Gives up the last handle to this bank, as the manager does not keep it alive. The manager
    // still counts it until the next volume change goes through the list and drops it.
    dropped.release();
    EXPECT_EQ(m.GetVoiceBankCount(), 2u);
    m.SetVoiceVolume(-1200);
    EXPECT_EQ(m.GetVoiceBankCount(), 1u);
    EXPECT_EQ(voice[0]->GetVolume(), -1200);
}

TEST_F(SoundManagerTest, AMissingPieceOccupiesTheListSilently)
{
    CSoundManager m(0, 0, 0, 30, 1000);
    SoundHandle music = m.PlayBgm("missing");
    ASSERT_FALSE(music.empty());
    // A missing file still gets a player, and steps alone do not retire it. Music that waits for
    // the list to be idle would need the explicit stop.
    Steps(m, 40);
    EXPECT_FALSE(m.IsBgmIdle());
    m.StopBgm(music, 0);
    m.Step();
    EXPECT_TRUE(m.IsBgmIdle());
}

// A file the probe takes but the loader cannot fill (no samples at all) must not end the game.
TEST_F(SoundManagerTest, ASoundThatFailedToLoadIsSilentInTheBankAndAsMusic)
{
    Put("hollow", Riff({{"fmt ", FmtBody(1, 44100, 16)}, {"data", {}}}));
    Put("hollow.tbl", BankTable({{3, "hollow"}, {2, "hit"}}));
    CSoundManager m(0, 0, -2000, 30, 0);
    m.SetSeBank(ref_object<CSoundBank>(new CSoundBank("hollow.tbl", "", false, true, false, 524288)));
    // The play counts as done although nothing can be heard. The next call shows that the bank's
    // other sound is not affected.
    EXPECT_TRUE(m.PlaySe(3));
    EXPECT_TRUE(m.PlaySe(2));
    // The volume change also reaches the sound that failed to load, and must pass over it without
    // breaking.
    m.SetSeVolume(-3000);
    // The same file as music goes through play, steps, stop and retirement like a sound that
    // loaded.
    SoundHandle music = m.PlayBgm("hollow");
    Steps(m, 5);
    m.StopBgm(music, 0);
    m.Step();
    EXPECT_TRUE(m.IsBgmIdle());
}

} // namespace
