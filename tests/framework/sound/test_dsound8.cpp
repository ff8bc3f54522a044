/*
 * Checks the sound device object: start-up and its fallbacks, shutdown, file lookup, the thread
 * registry and buffer creation. The plain tests install their own shell and virtual device, then
 * read the device's state and the log text; the DSound8Files tests start from the shared fixture,
 * where the device already runs. Failures are planned on the virtual device before the call that
 * should meet them. The singleton outlives each test, so a test that starts it must also terminate
 * it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "framework/app/initializer.h"
#include "framework/core/thread.h"
#include "framework/sound/dsound8.h"
#include "framework/sound/pcm_format.h"
#include "platform/sound/virtual_device.h"
#include "tests/framework/sound/sound_fixture.h"

using namespace bren;
using platform::sound::VirtualSoundDevice;

namespace {

// Compares the whole structure byte by byte, so cbSize counts as well.
bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(DSound8, InitializesThroughItsStartUpStepAndTerminates)
{
    thvtest::ShellScope shell;
    VirtualSoundDevice device;
    ref_object<CInitializer> step = DSound8Initializer(nullptr, 0x8000);
    EXPECT_EQ(step->GetName(), "DSound8Initializer");
    ASSERT_TRUE(step->Initialize());
    CDSound8& sound = CDSound8::GetInstance();
    EXPECT_TRUE(sound.IsInitialized());
    EXPECT_TRUE(device.HasDevice());
    EXPECT_TRUE(sound.HasPrimaryBuffer());
    EXPECT_EQ(sound.GetBufferFlags(), 0x8000u);
    EXPECT_TRUE(SameFormat(sound.GetPrimaryFormat(), MakePcmFormat(2, 22050, 8)));
    // A start without trouble sets the level once; a second call is made only on the fallback
    // paths tested below.
    EXPECT_EQ(device.Count("SetCooperativeLevel"), 1);
    EXPECT_TRUE(step->Terminate());
    EXPECT_FALSE(sound.IsInitialized());
    EXPECT_FALSE(device.HasDevice());
    EXPECT_EQ(shell.LogText(), "");
}

TEST(DSound8, FailurePathsOfInitialize)
{
    const HRESULT refused = static_cast<HRESULT>(0x88780078u);
    // Initialize asks for the priority level first and falls back to the normal level when that or
    // the primary format is refused. Either fallback still succeeds, but without a primary buffer.
    // In the last case the skip of 1 lets the priority request through, SetFormat fails, and the
    // normal level request that follows is the one refused.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, int>> failures; // call, successful calls before it fails
        bool ok;
        const char* log;
        bool primary;
    } cases[] = {
        {"no device", {{"DirectSoundCreate8", 0}}, false,
         "exception CatchHandler\n", false},
        {"priority refused", {{"SetCooperativeLevel", 0}}, true, "dxerr:0x88780078\n", false},
        {"both levels refused", {{"SetCooperativeLevel", 0}, {"SetCooperativeLevel", 0}}, false,
         "dxerr:0x88780078\nexception CatchHandler\n", false},
        {"primary format refused", {{"SetFormat", 0}}, true, "Failed SelectPrimarySoundBufferFormat\n", false},
        {"format and normal level refused", {{"SetFormat", 0}, {"SetCooperativeLevel", 1}}, false,
         "Failed SelectPrimarySoundBufferFormat\nexception CatchHandler\n", false},
    };
    for (const auto& c : cases) {
        thvtest::ShellScope shell;
        VirtualSoundDevice device;
        // Two entries for the same call, each with skip 0, make two calls in a row fail, as "both
        // levels refused" needs.
        for (const auto& [call, skip] : c.failures)
            device.Fail(call, refused, skip);
        CDSound8& sound = CDSound8::GetInstance();
        EXPECT_EQ(sound.Initialize(nullptr, 0x8000), c.ok) << c.name;
        EXPECT_EQ(sound.IsInitialized(), c.ok) << c.name;
        EXPECT_EQ(sound.HasPrimaryBuffer(), c.primary) << c.name;
        // The reported format is the same in every case, even when no primary buffer was made.
        EXPECT_TRUE(SameFormat(sound.GetPrimaryFormat(), MakePcmFormat(2, 22050, 8))) << c.name;
        const std::string log = shell.LogText();
        // Finding the text at position 0 makes this a prefix test, because the exception report
        // goes on after the expected start.
        EXPECT_EQ(log.rfind(c.log, 0), 0u) << c.name << "\n" << log;
        if (!c.ok) {
            // A refused priority level is only logged, so the fatal message names either the
            // creation call or the cooperative level.
            const char* message = std::string(c.name) == "no device" ? "Failed DirectSoundCreate8:0x88780078"
                                                                      : "Failed SetCooperativeLevel:0x88780078";
            EXPECT_NE(log.find(message), std::string::npos) << c.name << "\n" << log;
            EXPECT_FALSE(device.HasDevice()) << c.name;
        }
        // The cases share one singleton, so it is ended here, while this case's virtual device
        // still exists.
        sound.Terminate();
    }
}

TEST(DSound8, AFailingStepEndsStartUpWithTheChainsReport)
{
    thvtest::ShellScope shell;
    VirtualSoundDevice device;
    device.Fail("DirectSoundCreate8", static_cast<HRESULT>(0x88780078u));
    ref_object<CInitializer> step = DSound8Initializer(nullptr, 0x8000);
    EXPECT_FALSE(step->Initialize());
    EXPECT_FALSE(step->Terminate()); // only a step that started is ended
}

TEST(DSound8, ATerminateSkippedBeforeDestructionIsLogged)
{
    thvtest::ShellScope shell;
    VirtualSoundDevice device;
    {
        // The inner block destroys the object while the shell and the virtual device are still
        // there to be examined.
        CDSound8 local;
        ASSERT_TRUE(local.Initialize(nullptr, 0));
    }
    EXPECT_EQ(shell.LogText(), "CDSound8::Terminate is not called\n");
    EXPECT_FALSE(device.HasDevice());
    {
        CDSound8 local;
        ASSERT_TRUE(local.Initialize(nullptr, 0));
        local.Terminate();
    }
    // Still the single line from the first block: an object that was terminated adds nothing when
    // destroyed.
    EXPECT_EQ(shell.LogText(), "CDSound8::Terminate is not called\n");
}

TEST(DSound8, WithoutAnAudioDeviceTheNullOutputRunsAndSaysSoOnce)
{
    thvtest::ShellScope shell;
    CDSound8 local;
    {
        // No virtual device is installed in this test, so Initialize meets the missing driver
        // itself and must still succeed.
        thvtest::ScopedEnv noDriver("SDL_AUDIODRIVER", "no-such-driver");
        EXPECT_TRUE(local.Initialize(nullptr, 0x8000));
    }
    // Without a format there is nothing to create, and the result is null even though the device
    // runs.
    IDirectSoundBuffer8* b = local.CreateSoundBuffer(nullptr, 0, 0);
    EXPECT_EQ(b, nullptr);
    const WAVEFORMATEX f = MakePcmFormat(1, 22050, 8);
    b = local.CreateSoundBuffer(&f, 22050, 0xC0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
    b->Release();
    local.Terminate();
    const std::string log = shell.LogText();
    EXPECT_EQ(log.find("Sound output: no audio device ("), 0u) << log;
    // The search starts at index 1 to pass the message found at index 0, so any hit would be a
    // second report.
    EXPECT_EQ(log.find("Sound output", 1), std::string::npos) << log;
}

class DSound8Files : public soundtest::SoundTest {};

TEST_F(DSound8Files, OpenSoundFileAsksTheProviderThenTheInstallation)
{
    Put("hit.wav", soundtest::Wave16(1, 22050, 10, 0));
    {
        std::ofstream out(shell_.Root().path() / "loose.wav", std::ios::binary);
        // Nine bytes that are no valid WAVE: opening only finds the file and does not check its
        // contents.
        out << "RIFFloose";
    }
    CDSound8& sound = CDSound8::GetInstance();
    StreamRef fromProvider = sound.OpenSoundFile("hit.wav");
    ASSERT_FALSE(fromProvider.empty());
    EXPECT_EQ(fromProvider->GetSize(), soundtest::Wave16(1, 22050, 10, 0).size());
    StreamRef fromFolder = sound.OpenSoundFile("loose.wav");
    ASSERT_FALSE(fromFolder.empty());
    EXPECT_EQ(fromFolder->GetSize(), 9u);
    // Absolute paths are taken as they are; missing names give nothing.
    EXPECT_FALSE(sound.OpenSoundFile((shell_.Root().path() / "loose.wav").string()).empty());
    EXPECT_TRUE(sound.OpenSoundFile("missing.wav").empty());
    // An empty provider handle is refused with false.
    EXPECT_FALSE(sound.SetResourceProvider(ProviderRef()));
}

TEST_F(DSound8Files, ThreadRegistryRefusesEmptyAndDuplicateIds)
{
    CDSound8& sound = CDSound8::GetInstance();
    EXPECT_FALSE(sound.AddThread(locked_ref_object<CThread>()));
    locked_ref_object<CThread> first(new CThread());
    locked_ref_object<CThread> second(new CThread());
    // Only the first thread is started, which shows that the registry tells threads apart whether
    // they run or not.
    ASSERT_TRUE(first.get()->Start());
    EXPECT_TRUE(sound.AddThread(first));
    EXPECT_TRUE(sound.AddThread(second)); // not started: its own id
    EXPECT_FALSE(sound.AddThread(first));
    EXPECT_EQ(sound.GetThreadCount(), 2u);
    CThread* kept = first.get();
    first.reset();
    second.reset();
    EXPECT_EQ(sound.GetThreadCount(), 2u); // the registry keeps them alive
    (void)kept;
    // TearDown terminates the device again after this, so a second call has to be harmless.
    sound.Terminate();
    EXPECT_EQ(sound.GetThreadCount(), 0u);
}

TEST_F(DSound8Files, CreateSoundBufferAddsTheDeviceFlagsAndStartsSilent)
{
    CDSound8& sound = CDSound8::GetInstance();
    const WAVEFORMATEX f = MakePcmFormat(1, 11025, 8);
    IDirectSoundBuffer8* b = sound.CreateSoundBuffer(&f, 100, 0xC0);
    ASSERT_NE(b, nullptr);
    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(b->GetCaps(&caps), DS_OK);
    // The caller asked for 0xC0 only. The focus flag comes from the fixture's Initialize and the
    // software flag is added at creation; the mask leaves the upper bits out of the comparison.
    EXPECT_EQ(caps.dwFlags & 0xFFFF, 0xC0u | DSBCAPS_GLOBALFOCUS | DSBCAPS_LOCSOFTWARE);
    EXPECT_EQ(caps.dwBufferBytes, 100u);
    void* p = nullptr;
    DWORD n = 0;
    ASSERT_EQ(b->Lock(0, 100, &p, &n, nullptr, nullptr, 0), DS_OK);
    // Unsigned 8-bit samples have their middle at 0x80, so silence is that value and not zero.
    for (DWORD i = 0; i < n; ++i)
        ASSERT_EQ(static_cast<std::uint8_t*>(p)[i], 0x80);
    b->Unlock(p, 0, nullptr, 0);
    b->Release();
    // The buffer itself can be made here, but the step to its newer interface fails, and the
    // caller must get null.
    virtual_.Fail("QueryInterface", E_NOINTERFACE);
    EXPECT_EQ(sound.CreateSoundBuffer(&f, 100, 0xC0), nullptr);
}

} // namespace
