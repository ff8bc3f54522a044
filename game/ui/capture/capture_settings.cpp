/*
 * Turns the "Capture" section into a CCaptureSettings and fits its sound format to the recording
 * device. LoadCaptureSettings gives most missing or unusable values a default, and stops early
 * when capture is off. ValidateCaptureSound works on the loaded settings: it probes formats
 * through TryCaptureFormat and may replace soundFormat or clear sound.
 */
#include "game/ui/capture/capture_settings.h"

#include <cstring>

#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/core/text.h"
#include "framework/io/ini.h"
#include "framework/sound/pcm_format.h"
#include "game/ui/capture/capture_size.h"

namespace thv {

namespace {

constexpr char kSection[] = "Capture";
constexpr int kStandardFormats = 16;
constexpr int kDefaultSoundFormat = 11; // 22050 Hz, stereo, 16 bits
constexpr std::int32_t kF5 = 116;

// Compares every byte, cbSize included, so both formats must be fully filled in.
bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void SoundOff(CCaptureSettings& settings)
{
    settings.sound = false;
    std::memset(&settings.soundFormat, 0, sizeof settings.soundFormat);
}

} // namespace

void CCaptureSettings::Reset()
{
    capture = false;
    skip = true;
    thread = false;
    format = "avi";
    key = 119; // F8
    timeLimit = 30;
    width = 320;
    height = 240;
    highQuality = false;
    logo = true;
    path.clear();
    sound = true;
    soundFormat = bren::PcmFormatFromCode(kDefaultSoundFormat);
}

void LoadCaptureSettings(CCaptureSettings& s, const bren::CIni& ini)
{
    s.capture = false;
    ini.GetBool(kSection, "Capture", s.capture);
    if (!s.capture)
        return;
    s.skip = true;
    ini.GetBool(kSection, "Skip", s.skip);
    s.thread = false;
    ini.GetBool(kSection, "Thread", s.thread);
    s.logo = true;
    ini.GetBool(kSection, "Mark", s.logo);
    ini.GetString(kSection, "Format", s.format, "avi");

    std::string key;
    ini.GetString(kSection, "Key", key, "F8");
    // The function keys have consecutive codes, so "f10" gives 116 + 5 = 121. Any other name
    // leaves s.key as it was, which is F8 after Reset.
    for (int n = 5; n <= 12; ++n)
        if (bren::CompareNoCase(key.c_str(), bren::FormatString("F%d", n).c_str()) == 0) {
            s.key = kF5 + (n - 5);
            break;
        }

    // Sizes no picture can have (0 divides, huge ones overflow the image size) count as missing.
    if (!ini.GetInt(kSection, "Width", s.width) || !ini.GetInt(kSection, "Height", s.height) ||
        !IsCaptureSize(s.width, s.height))
        s.width = s.height = -1;

    std::string quality;
    ini.GetString(kSection, "Quality", quality, "low");
    // Only the first letter counts; whatever does not begin with h means low quality.
    s.highQuality = !quality.empty() && (quality[0] == 'h' || quality[0] == 'H');

    ini.GetInt(kSection, "TimeLimit", s.timeLimit, 30);

    ini.GetString(kSection, "Path", s.path, std::string());
    if (s.path.empty()) {
        // Only this default folder is created here; a configured one is taken as it is, and
        // CMovieCapture does nothing if it does not exist.
        s.path = bren::GetModuleDirectory() + "capture\\";
        if (!bren::DirectoryExists(s.path))
            bren::MakeDirectory(s.path, FILE_ATTRIBUTE_NORMAL);
    }

    s.sound = true;
    ini.GetBool(kSection, "Sound", s.sound);
    s.soundFormat = bren::PcmFormatFromCode(kDefaultSoundFormat);
    if (s.sound) {
        std::uint16_t channels = 0, bits = 0;
        std::uint32_t rate = 0;
        // All three values are needed; with one missing the default format set above stays.
        if (ini.GetUShort(kSection, "SoundChannels", channels) && ini.GetUInt(kSection, "SoundSamplesPerSec", rate) &&
            ini.GetUShort(kSection, "SoundBitsPerSample", bits))
            s.soundFormat = bren::MakePcmFormat(channels, rate, bits);
    }
}

bool TryCaptureFormat(IDirectSoundCapture8* device, const WAVEFORMATEX& format)
{
    if (device == nullptr)
        return false;
    // The descriptor wants a pointer to a non-const format, so it gets a copy.
    WAVEFORMATEX copy = format;
    DSCBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwBufferBytes = 1024;
    desc.lpwfxFormat = &copy;
    IDirectSoundCaptureBuffer* buffer = nullptr;
    if (FAILED(device->CreateCaptureBuffer(&desc, &buffer, nullptr)) || buffer == nullptr)
        return false;
    // The buffer was only a probe and is given back at once.
    buffer->Release();
    return true;
}

void ValidateCaptureSound(CCaptureSettings& s)
{
    if (!s.capture || !s.sound)
        return;
    // Stays 0 when no standard format matches, so an unusual format is judged by code 0.
    int index = 0;
    for (int i = 0; i < kStandardFormats; ++i)
        if (SameFormat(s.soundFormat, bren::PcmFormatFromCode(i))) {
            index = i;
            break;
        }
    IDirectSoundCapture8* device = nullptr;
    if (FAILED(DirectSoundCaptureCreate8(nullptr, &device, nullptr)) || device == nullptr) {
        SoundOff(s);
        bren::WriteLog("Capture sound off: no recording device");
        return;
    }
    // A format that is not standard stays as configured when the standard one in its place works.
    if (!TryCaptureFormat(device, bren::PcmFormatFromCode(index))) {
        SoundOff(s);
        // SoundOff has cleared s.sound, which now serves as the "found" flag that ends the loop.
        // From index 11 the codes are tried in the order 10, 9, ... 0, then 12 to 15.
        for (int step = 1; step < kStandardFormats && !s.sound; ++step) {
            // Down from the index to 0 first, then up from it to 15.
            const int i = step <= index ? index - step : step;
            if (i < kStandardFormats && TryCaptureFormat(device, bren::PcmFormatFromCode(i))) {
                s.sound = true;
                s.soundFormat = bren::PcmFormatFromCode(i);
            }
        }
        if (!s.sound)
            bren::WriteLog("Capture sound off: the recording device takes no standard format");
    }
    // Reached on every path that got a device; the early return above has none to release.
    device->Release();
}

} // namespace thv
