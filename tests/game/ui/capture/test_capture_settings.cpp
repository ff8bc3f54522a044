// The section "Capture" of setting.ini as the game reads it, and the sound format checked
// against a recording device that takes only some formats.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/io/ini.h"
#include "framework/sound/pcm_format.h"
#include "game/ui/capture/capture_settings.h"
#include "platform/sound/virtual_capture.h"
#include "platform/win32/module.h"
#include "tests/game/ui/capture/capture_files.h"

namespace {

using thv::CCaptureSettings;

// Compares every byte of the structure, so cbSize has to agree as well as the channels, rate and
// bits.
bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class CaptureSettingsTest : public capturetest::InstallRootTest {
protected:
    // Each call rewrites setting.ini and starts from a fresh CCaptureSettings, so a test can load
    // several sections in a row without one leaking into the next.
    CCaptureSettings Load(const std::string& section)
    {
        // The stream is a temporary: it is closed at the end of this statement, so the text is on
        // disk before CIni opens the file.
        std::ofstream(dir_.path() / "setting.ini") << "[Capture]\n" << section;
        bren::CIni ini((dir_.path() / "setting.ini").string());
        ini.Load();
        CCaptureSettings s;
        thv::LoadCaptureSettings(s, ini);
        return s;
    }
};

TEST_F(CaptureSettingsTest, WithoutCaptureOnNothingElseIsRead)
{
    // A missing Capture key must act like Capture=0. Every other key given here differs from the
    // default expected below, so one that was read after all would show.
    for (const char* capture : {"", "Capture=0\n"}) {
        const CCaptureSettings s = Load(std::string(capture) + "Width=640\nHeight=480\nKey=F10\nSkip=0\nFormat=bmp\n");
        EXPECT_FALSE(s.capture) << capture;
        EXPECT_EQ(s.width, 320);
        EXPECT_EQ(s.height, 240);
        EXPECT_EQ(s.key, 119);
        EXPECT_TRUE(s.skip);
        EXPECT_EQ(s.format, "avi");
        EXPECT_EQ(s.path, "") << "the capture folder is not made either";
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / "capture"));
    }
}

TEST_F(CaptureSettingsTest, DefaultsWithCaptureOn)
{
    // With capture on, a missing size becomes -1 and not the 320 x 240 that stays when capture is
    // off.
    const CCaptureSettings s = Load("Capture=1\n");
    EXPECT_TRUE(s.capture);
    EXPECT_TRUE(s.skip);
    EXPECT_FALSE(s.thread);
    EXPECT_TRUE(s.logo);
    EXPECT_EQ(s.format, "avi");
    EXPECT_EQ(s.key, 119);
    EXPECT_EQ(s.timeLimit, 30);
    EXPECT_EQ(s.width, -1) << "no Width: the back buffer's size";
    EXPECT_EQ(s.height, -1);
    EXPECT_FALSE(s.highQuality);
    EXPECT_TRUE(s.sound);
    EXPECT_TRUE(SameFormat(s.soundFormat, bren::MakePcmFormat(2, 22050, 16)));
}

TEST_F(CaptureSettingsTest, KeysOfFunctionKeysFiveToTwelveOnly)
{
    // Function key n has the code 111 + n: F5 is 116, F10 is 121 and F12 is 123. The letter may be
    // small. Anything outside F5 to F12, or not written as F and a number, falls back to 119,
    // which is F8.
    const struct {
        const char* key;
        std::int32_t code;
    } cases[] = {{"F8", 119}, {"F5", 116}, {"f10", 121}, {"F12", 123}, {"F3", 119}, {"F13", 119}, {"8", 119}, {"F 9", 119}};
    for (const auto& c : cases)
        EXPECT_EQ(Load(std::string("Capture=1\nKey=") + c.key + "\n").key, c.code) << c.key;
}

TEST_F(CaptureSettingsTest, WidthAndHeightGoTogether)
{
    // One bad or missing value discards both. At three bytes a pixel 21846 x 65536 comes to
    // 4295098368 bytes, just past 2^32 = 4294967296, so a 32-bit size would wrap to a small
    // number. The largest side accepted is 4096; 4097 is already refused.
    const struct {
        const char* lines;
        std::int32_t width, height;
    } cases[] = {{"Width=640\nHeight=480\n", 640, 480},
                 {"Width=640\n", -1, -1},
                 {"Height=480\n", -1, -1},
                 {"Width=wide\nHeight=480\n", -1, -1},
                 {"Width=640\nHeight=tall\n", -1, -1},
                 // Sizes no picture can have are as if missing: no division by zero, no overflow.
                 {"Width=640\nHeight=0\n", -1, -1},
                 {"Width=0\nHeight=480\n", -1, -1},
                 {"Width=-640\nHeight=480\n", -1, -1},
                 {"Width=21846\nHeight=65536\n", -1, -1},
                 {"Width=4097\nHeight=480\n", -1, -1},
                 {"Width=4096\nHeight=4096\n", 4096, 4096},
                 {"Width=1\nHeight=1\n", 1, 1}};
    for (const auto& c : cases) {
        const CCaptureSettings s = Load(std::string("Capture=1\n") + c.lines);
        EXPECT_EQ(s.width, c.width) << c.lines;
        EXPECT_EQ(s.height, c.height) << c.lines;
    }
}

TEST_F(CaptureSettingsTest, QualityIsHighWhenItBeginsWithH)
{
    const struct {
        const char* quality;
        bool high;
    } cases[] = {{"High", true}, {"h", true}, {"HIGH", true}, {"best", false}, {"low", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(Load(std::string("Capture=1\nQuality=") + c.quality + "\n").highQuality, c.high) << c.quality;
}

TEST_F(CaptureSettingsTest, TimeLimitFormatSkipThreadAndMark)
{
    // Each value differs from its default, so a key that was ignored fails its check. The key Mark
    // sets the field logo.
    CCaptureSettings s = Load("Capture=1\nTimeLimit=12\nFormat=bmp\nSkip=0\nThread=1\nMark=0\n");
    EXPECT_EQ(s.timeLimit, 12);
    EXPECT_EQ(s.format, "bmp");
    EXPECT_FALSE(s.skip);
    EXPECT_TRUE(s.thread);
    EXPECT_FALSE(s.logo);
    // Text that is no number gives the default of 30, not 0.
    EXPECT_EQ(Load("Capture=1\nTimeLimit=soon\n").timeLimit, 30);
}

TEST_F(CaptureSettingsTest, SoundKeysStopAtTheFirstMissingOne)
{
    // The three format keys count only as a complete set: with one missing or out of range the
    // standard format is used whole, not mixed with the keys that were fine. 70000 channels and
    // 65536 bits don't fit the 16-bit fields of WAVEFORMATEX and would be cut to 4464 and 0. With
    // Sound=0 the format keys have no effect.
    const WAVEFORMATEX standard = bren::PcmFormatFromCode(11);
    const struct {
        const char* lines;
        bool sound;
        WAVEFORMATEX format;
    } cases[] = {
        {"SoundChannels=1\nSoundSamplesPerSec=44100\nSoundBitsPerSample=8\n", true, bren::MakePcmFormat(1, 44100, 8)},
        {"SoundSamplesPerSec=44100\n", true, standard},
        {"SoundChannels=1\nSoundBitsPerSample=8\n", true, standard},
        {"SoundChannels=70000\nSoundSamplesPerSec=44100\nSoundBitsPerSample=8\n", true, standard},
        {"SoundChannels=2\nSoundSamplesPerSec=48000\nSoundBitsPerSample=65536\n", true, standard},
        {"Sound=0\nSoundChannels=1\nSoundSamplesPerSec=44100\nSoundBitsPerSample=8\n", false, standard},
    };
    for (const auto& c : cases) {
        const CCaptureSettings s = Load(std::string("Capture=1\n") + c.lines);
        EXPECT_EQ(s.sound, c.sound) << c.lines;
        EXPECT_TRUE(SameFormat(s.soundFormat, c.format)) << c.lines;
    }
}

TEST_F(CaptureSettingsTest, AnEmptyPathIsTheCaptureFolderBesideTheGameAndIsMade)
{
    // The fixture has set the installation root to the temporary folder, so the module directory,
    // and the capture folder made in it, lie there.
    const CCaptureSettings s = Load("Capture=1\nPath=\n");
    EXPECT_EQ(s.path, bren::GetModuleDirectory() + "capture\\");
    EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "capture"));
    // A given path is kept as written and not made.
    const std::string given = (dir_.path() / "elsewhere").string();
    EXPECT_EQ(Load("Capture=1\nPath=" + given + "\n").path, given);
    EXPECT_FALSE(std::filesystem::exists(given));
}

class CaptureSoundTest : public CaptureSettingsTest {
protected:
    // Builds the settings directly, without setting.ini, so these tests see only what
    // ValidateCaptureSound changes.
    CCaptureSettings On(const WAVEFORMATEX& format)
    {
        CCaptureSettings s;
        s.capture = true;
        s.soundFormat = format;
        return s;
    }
};

TEST_F(CaptureSoundTest, AWorkingFormatStays)
{
    // The virtual device has to exist before the check runs; it counts the calls made to it by
    // name.
    platform::sound::VirtualCaptureDevice device_;
    CCaptureSettings s = On(bren::PcmFormatFromCode(11));
    thv::ValidateCaptureSound(s);
    EXPECT_TRUE(s.sound);
    EXPECT_TRUE(SameFormat(s.soundFormat, bren::PcmFormatFromCode(11)));
    EXPECT_EQ(device_.Count("CreateCaptureBuffer"), 1);
}

TEST_F(CaptureSoundTest, AnUnlistedFormatStaysUntriedWhenStandardFormatZeroWorks)
{
    platform::sound::VirtualCaptureDevice device_;
    // One accepted buffer is enough: the configured 48000 Hz comes back unchanged and no further
    // format is tried.
    const WAVEFORMATEX wide = bren::MakePcmFormat(2, 48000, 16);
    CCaptureSettings s = On(wide);
    thv::ValidateCaptureSound(s);
    EXPECT_TRUE(s.sound);
    EXPECT_TRUE(SameFormat(s.soundFormat, wide));
    EXPECT_EQ(device_.Count("CreateCaptureBuffer"), 1);
}

TEST_F(CaptureSoundTest, RefusedFormatsFallBackDownThenUp)
{
    // The search starts at the configured code, goes down to 0, then up from the code above the
    // configured one. From 11 with three refusals, 11, 10 and 9 fail and 8 is taken. From 1 with
    // three, 1, 0 and 2 fail and 3 is taken. From 15 with sixteen, every code down to 0 fails and
    // nothing is left, written here as -1.
    const struct {
        int configured, refusals, taken;
    } cases[] = {{11, 1, 10}, {11, 3, 8}, {1, 2, 2}, {1, 3, 3}, {0, 1, 1}, {15, 16, -1}};
    for (const auto& c : cases) {
        // A new device for each case, so that the refusals and their count start afresh.
        platform::sound::VirtualCaptureDevice device;
        device.Fail("CreateCaptureBuffer", E_FAIL, 0, c.refusals);
        CCaptureSettings s = On(bren::PcmFormatFromCode(c.configured));
        thv::ValidateCaptureSound(s);
        SCOPED_TRACE(c.configured);
        SCOPED_TRACE(c.refusals);
        EXPECT_EQ(s.sound, c.taken >= 0);
        const WAVEFORMATEX none{};
        // When no format is taken the structure is zeroed as well as the sound switched off.
        EXPECT_TRUE(SameFormat(s.soundFormat, c.taken >= 0 ? bren::PcmFormatFromCode(c.taken) : none));
    }
    // Only the last case runs out of formats, so the message must come from that one.
    EXPECT_NE(Log().find("Capture sound off: the recording device takes no standard format"), std::string::npos);
}

TEST_F(CaptureSoundTest, NoDeviceSwitchesSoundOff)
{
    platform::sound::VirtualCaptureDevice device_;
    // The failure comes one step earlier than a refused buffer: the device can't be created, so
    // there is no format to search for, and the log gives a different reason.
    device_.Fail("DirectSoundCaptureCreate8", E_FAIL);
    CCaptureSettings s = On(bren::PcmFormatFromCode(11));
    thv::ValidateCaptureSound(s);
    EXPECT_FALSE(s.sound);
    EXPECT_TRUE(SameFormat(s.soundFormat, WAVEFORMATEX{}));
    EXPECT_NE(Log().find("Capture sound off: no recording device"), std::string::npos);
}

TEST_F(CaptureSoundTest, NothingIsCheckedWithCaptureOrSoundOff)
{
    platform::sound::VirtualCaptureDevice device_;
    CCaptureSettings off;
    thv::ValidateCaptureSound(off);
    // Capture is on here and only the sound is off, so each of the two switches is shown to be
    // enough by itself. The device isn't even created, and the format is left as it was, not
    // zeroed as after a failed check.
    CCaptureSettings silent = On(bren::PcmFormatFromCode(3));
    silent.sound = false;
    thv::ValidateCaptureSound(silent);
    EXPECT_EQ(device_.Count("DirectSoundCaptureCreate8"), 0);
    EXPECT_TRUE(SameFormat(silent.soundFormat, bren::PcmFormatFromCode(3)));
}

} // namespace
