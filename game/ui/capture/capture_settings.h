#pragma once
// The movie capture's settings: the section "Capture" of "setting.ini", read once at start-up,
// and the check of the sound format against the recording device when the sound starts.
#include <cstdint>
#include <string>

#include "platform/sound/capture.h"

namespace bren {
class CIni;
}

namespace thv {

class CCaptureSettings {
public:
    CCaptureSettings() { Reset(); }
    void Reset();

    bool capture;       // the capture key may start a capture
    bool skip;          // the movie keeps real time (repeated frames); sound only then
    bool thread;        // frames are scaled and written by a worker thread
    std::string format; // "bmp" numbered bitmaps, anything else an AVI movie
    std::int32_t key;   // virtual-key code of the capture key
    std::int32_t timeLimit; // seconds
    std::int32_t width;     // -1: the back buffer's
    std::int32_t height;
    bool highQuality; // box filtering instead of nearest pixels when scaling
    bool logo;        // the capture logo is drawn into the picture
    std::string path; // folder under which the day folders are made
    bool sound;
    WAVEFORMATEX soundFormat;
};

// Reads the section; without "Capture" on nothing else is read.
void LoadCaptureSettings(CCaptureSettings& settings, const bren::CIni& ini);
// With capture and sound on: keeps the sound format when the default recording device takes
// it, else takes the nearest standard format it takes, else switches sound off.
void ValidateCaptureSound(CCaptureSettings& settings);
// Whether the device makes a 1024-byte capture buffer in the format.
bool TryCaptureFormat(IDirectSoundCapture8* device, const WAVEFORMATEX& format);

} // namespace thv
