/*
 * Tests a sound bank, which reads a table of ids and names and plays sounds by id. Each test
 * writes a table and wave files through the fixture, builds a bank and looks at its entries and
 * their sounds. Sounds are read only when first needed, so the tests also watch how often the
 * provider opens a file, what reaches the log, and whether a volume set earlier arrives at a sound
 * loaded later.
 */
#include <gtest/gtest.h>

#include <array>

#include "framework/core/random.h"
#include "framework/sound/sound_bank.h"
#include "framework/sound/static_sound.h"
#include "tests/framework/sound/bank_fixture.h"

using namespace bren;
using namespace soundtest;

namespace {

class SoundBankTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // The odd names serve single tests: 012_hit.wav needs a prefix, Hit.WAV already has its
        // extension in capitals, and .wav is what an empty variant name turns into.
        for (const char* name : {"hit.wav", "miss.wav", "a.wav", "b.wav", "c.wav", "012_hit.wav", "Hit.WAV", ".wav"})
            Put(name, Wave16(1, 44100, 4410, 3000));
    }
    // Asking an entry for its sound is enough to load it, without a play. The raw pointer is used
    // after the local handle has gone, so it relies on the bank still being alive.
    static CSound8* SoundOf(CSoundBankEntryBase* entry, std::uint32_t index = 0)
    {
        locked_ref_object<CSound8> sound;
        entry->GetSound(sound, index);
        return sound.get();
    }
    static bool IsNull(CSound8* s) { return dynamic_cast<CNullSound8*>(s) != nullptr; }
    // Gives the play position in bytes. The cast is not checked, so the sound must be a static
    // one.
    static DWORD Cursor(CSound8* s)
    {
        DWORD at = 0;
        dynamic_cast<CStaticSound8*>(s)->GetBuffer()->GetCurrentPosition(&at, nullptr);
        return at;
    }
};

TEST_F(SoundBankTest, DuplicateNamesShareOneEntryOnlyWhenAsked)
{
    Put("t.tbl", BankTable({{10, "hit"}, {11, "hit"}, {12, "miss"}}));
    // The fourth argument turns sharing on. The count is of ids, not of distinct entries, so it is
    // 3 although 10 and 11 lead to the same entry.
    CSoundBank shared("t.tbl", "", false, true, false, 524288);
    ASSERT_EQ(shared.GetEntryCount(), 3u);
    EXPECT_EQ(shared.Find(10), shared.Find(11));
    EXPECT_NE(shared.Find(10), shared.Find(12));
    CSoundBank separate("t.tbl", "", false, false, false, 524288);
    EXPECT_NE(separate.Find(10), separate.Find(11));
    EXPECT_NE(SoundOf(separate.Find(10)), SoundOf(separate.Find(11)));
    EXPECT_EQ(shared.Find(13), nullptr);
}

TEST_F(SoundBankTest, NamesTakeThePrefixAndWavUnlessPresent)
{
    // The check for an extension has to ignore case: otherwise the second name would become
    // Hit.WAV.wav, which does not exist.
    Put("p.tbl", BankTable({{1, "hit"}, {2, "Hit.WAV"}, {3, "gone"}}));
    CSoundBank prefixed("p.tbl", "012_", false, true, false, 524288);
    EXPECT_FALSE(IsNull(SoundOf(prefixed.Find(1)))); // 012_hit.wav
    CSoundBank plain("p.tbl", "", false, true, false, 524288);
    EXPECT_FALSE(IsNull(SoundOf(plain.Find(2)))); // Hit.WAV as it stands
    EXPECT_TRUE(IsNull(SoundOf(plain.Find(3))));  // missing: a null sound, no log
    EXPECT_EQ(Log().find("LoadSound"), std::string::npos);
}

TEST_F(SoundBankTest, PlayRestartsTheLastIdAndLetsOthersSoundTogether)
{
    Put("t.tbl", BankTable({{10, "hit"}, {11, "miss"}}));
    CSoundBank bank("t.tbl", "", false, true, false, 524288);
    CSound8* hit = SoundOf(bank.Find(10));
    CSound8* miss = SoundOf(bank.Find(11));
    EXPECT_TRUE(bank.Play(10, false, true));
    virtual_.Advance(1000);
    EXPECT_GT(Cursor(hit), 0u);
    EXPECT_TRUE(bank.Play(10, false, true)); // the same id again: restarted
    EXPECT_EQ(Cursor(hit), 0u);
    EXPECT_TRUE(hit->IsPlaying());
    EXPECT_TRUE(bank.Play(11, false, true));
    EXPECT_TRUE(hit->IsPlaying() && miss->IsPlaying());
    EXPECT_TRUE(bank.Play(10, true, true)); // stop previous: 11 stops
    EXPECT_FALSE(miss->IsPlaying());
    EXPECT_EQ(bank.GetLastId(), 10);

    // Moves the cursor off zero, so that the last check can tell a restart from a sound left
    // running.
    virtual_.Advance(1000);
    EXPECT_FALSE(bank.Play(99, false, true)); // unknown: nothing changes, the last id neither
    EXPECT_EQ(bank.GetLastId(), 10);
    EXPECT_TRUE(bank.Play(10, false, true));
    EXPECT_EQ(Cursor(hit), 0u);
}

TEST_F(SoundBankTest, VariantListsAndTheRandomPick)
{
    // An empty name between commas counts as a variant, so "a,,b" has three. A comma at the end
    // adds none, so "a,b," has two, and an empty text has none at all.
    Put("v.tbl", BankTable({{1, "a,b,c"}, {2, "a,,b"}, {3, "a,b,"}, {4, ""}, {5, "a"}}));
    CSoundBank bank("v.tbl", "", false, true, true, 524288);
    EXPECT_EQ(bank.Find(1)->GetCount(), 3u);
    EXPECT_EQ(bank.Find(2)->GetCount(), 3u);
    EXPECT_FALSE(IsNull(SoundOf(bank.Find(2), 1))); // "" + ".wav"
    EXPECT_EQ(bank.Find(3)->GetCount(), 2u);
    EXPECT_EQ(bank.Find(4)->GetCount(), 0u);
    EXPECT_TRUE(bank.Play(4, false, true)); // no sounds: nothing plays, nothing breaks

    auto* variants = dynamic_cast<CSoundBankVariants*>(bank.Find(1));
    ASSERT_NE(variants, nullptr);
    SeedRandom(1234);
    // A second generator with the same seed foretells the picks. This holds only while each play
    // draws exactly one number and takes it modulo the variant count; an extra draw anywhere would
    // shift the sequence.
    CMersenneTwister expected;
    expected.Seed(1234);
    std::int32_t previous = -1;
    for (int i = 0; i < 6; ++i) {
        bank.Play(1, false, true);
        const std::uint32_t pick = expected.Next() % 3;
        ASSERT_EQ(variants->GetCurrent(), static_cast<std::int32_t>(pick));
        EXPECT_TRUE(SoundOf(variants, pick)->IsPlaying());
        // A new pick must silence the variant before it even though the stop flag is false. The
        // check is skipped on the first round and when the same variant comes up again, since that
        // one is meant to be playing.
        if (previous >= 0 && previous != static_cast<std::int32_t>(pick)) {
            EXPECT_FALSE(SoundOf(variants, static_cast<std::uint32_t>(previous))->IsPlaying());
        }
        previous = static_cast<std::int32_t>(pick);
    }
}

TEST_F(SoundBankTest, ForEachEntryReachesEverySoundPerId)
{
    Put("t.tbl", BankTable({{10, "hit"}, {11, "hit"}, {12, "a,b"}}));
    CSoundBank bank("t.tbl", "", false, true, true, 524288);
    // The delegate carries the method and its argument but no object; the bank supplies each sound
    // in turn.
    member_result_delegate<std::int32_t, CSound8, std::int32_t> setVolume(nullptr, &CSound8::SetVolume, -1500);
    bank.ForEachEntry(setVolume);
    // Id 11 is left out because it shares the entry of 10. Id 12 has two variants, and both must
    // have been reached.
    for (std::uint32_t id : {10u, 12u})
        for (std::uint32_t i = 0; i < bank.Find(id)->GetCount(); ++i)
            EXPECT_EQ(SoundOf(bank.Find(id), i)->GetVolume(), -1500);
}

TEST_F(SoundBankTest, ASoundIsReadOnItsFirstPlayAndTakesTheBanksVolume)
{
    Put("t.tbl", BankTable({{10, "hit"}, {11, "miss"}, {12, "a,b,c"}}));
    CSoundBank bank("t.tbl", "", false, true, true, 524288);
    bank.SetVolume(-1500);
    // Neither building the bank nor setting its volume may open a sound file.
    for (const char* name : {"hit.wav", "miss.wav", "a.wav", "b.wav", "c.wav"})
        EXPECT_EQ(provider_->opens[name], 0) << name;

    SeedRandom(99);
    CMersenneTwister expected;
    expected.Seed(99);
    // The array is a temporary, but the pointer copied out of it points to a string literal and so
    // stays valid.
    const char* picked = std::array{"a.wav", "b.wav", "c.wav"}[expected.Next() % 3];
    EXPECT_TRUE(bank.Play(12, false, true)); // the same pick as when every variant was read up front
    EXPECT_TRUE(bank.Play(10, false, true));
    EXPECT_TRUE(bank.Play(10, false, true));
    virtual_.Advance(50);
    CSound8* hit = SoundOf(bank.Find(10));
    EXPECT_TRUE(hit->IsPlaying());
    EXPECT_GT(Cursor(hit), 0u);
    EXPECT_EQ(hit->GetVolume(), -1500);
    EXPECT_EQ(provider_->opens["hit.wav"], 1);
    EXPECT_EQ(provider_->opens[picked], 1);
    // The three counts add up to 1, so the two variants that were not picked have not been read.
    EXPECT_EQ(provider_->opens["a.wav"] + provider_->opens["b.wav"] + provider_->opens["c.wav"], 1);
    EXPECT_EQ(provider_->opens["miss.wav"], 0);

    bank.SetVolume(-700); // loaded sounds follow at once, the others when they load
    EXPECT_EQ(hit->GetVolume(), -700);
    EXPECT_EQ(SoundOf(bank.Find(11))->GetVolume(), -700);
}

// Sound files are outside input: one that turns out damaged on its first play stays silent and
// the bank's other sounds go on. One the probe takes but the loader cannot fill is logged, once;
// one the probe refuses is silent, as it always was.
TEST_F(SoundBankTest, ADamagedFileFoundOnItsFirstPlayIsLoggedOnceAndStaysSilent)
{
    const Bytes wave = Wave16(1, 44100, 4410, 3000);
    const struct {
        const char* what;
        Bytes bytes;
        const char* logged; // null: nothing
    } cases[] = {
        {"no samples", Riff({{"fmt ", FmtBody(1, 44100, 16)}, {"data", {}}}), "CreateSoundBuffer"},
        {"unsupported format", Riff({{"fmt ", FmtBody(1, 44100, 16, 16, 3)}, {"data", Pcm16(100, 1, 5)}}), nullptr},
        {"no data chunk", Riff({{"fmt ", FmtBody(1, 44100, 16)}}), nullptr},
        {"a cut header", Bytes(wave.begin(), wave.begin() + 30), nullptr},
        {"not a sound", Bytes(200, 'x'), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put("bad.wav", c.bytes);
        Put("t.tbl", BankTable({{1, "bad"}, {2, "hit"}}));
        // The log keeps growing over the cases, so each one looks only at the text added after
        // this mark.
        const std::string before = Log();
        CSoundBank bank("t.tbl", "", false, true, false, 524288);
        EXPECT_EQ(Log(), before);
        EXPECT_TRUE(bank.Play(1, false, true));
        const std::string logged = Log().substr(before.size());
        if (c.logged)
            EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
        else
            EXPECT_EQ(logged, "");
        EXPECT_FALSE(SoundOf(bank.Find(1))->IsPlaying());
        EXPECT_TRUE(bank.Play(1, false, true));
        EXPECT_EQ(Log().substr(before.size()), logged); // read once
        EXPECT_EQ(provider_->opens["bad.wav"], 1);
        // The next case writes bad.wav again under the same name, and its count must start from
        // zero.
        provider_->opens.clear();
        EXPECT_TRUE(bank.Play(2, false, true));
        EXPECT_TRUE(SoundOf(bank.Find(2))->IsPlaying());
    }
}

TEST_F(SoundBankTest, NoDeviceOrNoTableGivesAnEmptyBank)
{
    Put("junk.tbl", Bytes(50, 'j'));
    for (const char* table : {"none.tbl", "junk.tbl"}) {
        CSoundBank bank(table, "", false, true, false, 524288);
        EXPECT_EQ(bank.GetEntryCount(), 0u) << table;
        EXPECT_FALSE(bank.Play(1, false, true));
    }
    Put("t.tbl", BankTable({{10, "hit"}}));
    // The table itself is good this time, so the empty bank comes from the ended device alone.
    CDSound8::GetInstance().Terminate();
    CSoundBank off("t.tbl", "", false, true, false, 524288);
    EXPECT_EQ(off.GetEntryCount(), 0u);
}

} // namespace
