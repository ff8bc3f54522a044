/*
 * Plays music and voices from the sample media through the sound manager and judges the result by
 * the samples a virtual device has put out. SetUp copies the media into a fresh installation,
 * mounts the bgm folder, starts the sound singleton and then gives it the mount list to read from.
 * The tests move the device's clock by hand, so the amount of sound played does not depend on the
 * speed of the machine.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "framework/io/archive.h"
#include "framework/sound/sound_manager.h"
#include "framework/sound/static_sound.h"
#include "framework/sound/stream_sound.h"
#include "game/resource/media.h"
#include "platform/sound/virtual_device.h"
#include "tests/game/app/boot_fixture.h"

namespace {

namespace fs = std::filesystem;

// The sample installation's music and voices, played through the manager on the virtual device.
class SampleSoundTest : public boottest::BootTest {
protected:
    void SetUp() override
    {
        BootTest::SetUp();
        fs::create_directories(Path("cr"));
        fs::create_directories(Path("bgm"));
        fs::copy_file(thvtest::SampleMedia() / "cr" / "vo001.cr", Path("cr/vo001.cr"));
        for (const char* piece : {"title.ogg", "_title.ogg"})
            fs::copy_file(thvtest::SampleMedia() / "bgm" / piece, Path(std::string("bgm/") + piece));
        bren::ref_object<bren::CArchive> bgm(new bren::CArchive());
        // The fallback folder lets PlayBgm find title.ogg by its bare name.
        bgm->GetFallback().AddFolder(bren::GetModuleDirectory() + "bgm\\", ".ogg");
        thv::GetMountList()->Add(bren::ProviderRef(bgm));
        ASSERT_TRUE(bren::CDSound8::GetInstance().Initialize(nullptr, DSBCAPS_GLOBALFOCUS));
        bren::CDSound8::GetInstance().SetResourceProvider(bren::ProviderRef(thv::GetMountList()));
    }
    void TearDown() override
    {
        // The singleton outlives the test, so it is ended here, before the base fixture takes its
        // part down.
        bren::CDSound8::GetInstance().Terminate();
        BootTest::TearDown();
    }
    // As a member it exists before SetUp and is destroyed after TearDown, so it spans both
    // Initialize and Terminate.
    platform::sound::VirtualSoundDevice virtual_;
};

TEST_F(SampleSoundTest, TheTitleMusicStreamsItsIntroThenLoops)
{
    bren::CSoundManager manager(0, 0, 0, 30, 0);
    bren::SoundHandle music = manager.PlayBgm("title.ogg");
    auto* player = static_cast<bren::CSoundPlayer*>(bren::GetSoundHandleTarget(music));
    ASSERT_NE(player, nullptr);
    auto* stream = dynamic_cast<bren::CStreamSound8*>(player->GetSound().get());
    ASSERT_NE(stream, nullptr);
    EXPECT_GT(stream->GetLength(), 15000.0f); // the intro and the eight-bar loop
    std::size_t loud = 0;
    std::uint32_t played = 0;
    for (int frame = 0; frame < 90; ++frame) {
        manager.Step();
        virtual_.Advance(1470); // one frame at 30 per second
        // Counted in sample frames. With N frames in a segment, due is 1 while played is at most N
        // and becomes 2 at N + 1.
        played += 1470;
        // Each segment start the cursor passed raised a refill; the thread catches up before the
        // next frame, as it would in real time.
        const std::uint32_t due = 1 + (played - 1) / (bren::CStreamSound8::kSegmentSize / 4);
        // A refill that never comes ends the wait after 20 seconds instead of hanging the run.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (stream->GetNotifyCount() < due && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
    }
    for (std::int16_t s : virtual_.Output())
        loud += std::abs(s) > 500 ? 1 : 0;
    EXPECT_GT(loud, virtual_.Output().size() / 4);
    EXPECT_EQ(Log().find("CatchHandler"), std::string::npos) << Log();
}

TEST_F(SampleSoundTest, TheVoiceArchiveHoldsAVariantBank)
{
    ASSERT_TRUE(thv::RegisterVoiceArchive(1));
    bren::CSoundManager manager(0, -1000, 0, 30, 0);
    bren::ref_object<bren::CSoundBank> voices = manager.CreateVoiceBank("vo001.tbl", "001_");
    ASSERT_EQ(voices->GetEntryCount(), 3u);
    bren::CSoundBankEntryBase* attack = voices->Find(1);
    ASSERT_EQ(attack->GetCount(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        bren::locked_ref_object<bren::CSound8> sound;
        attack->GetSound(sound, i);
        ASSERT_NE(dynamic_cast<bren::CStaticSound8*>(sound.get()), nullptr) << i;
        // The same -1000 that was given to the manager above.
        EXPECT_EQ(sound[0]->GetVolume(), -1000);
    }
    EXPECT_TRUE(voices->Play(1, false, true));
    virtual_.Advance(2000);
    std::size_t loud = 0;
    // A non-zero sample is enough here, unlike the music's threshold of 500.
    for (std::int16_t s : virtual_.Output())
        loud += s != 0 ? 1 : 0;
    EXPECT_GT(loud, 1000u);
}

} // namespace
