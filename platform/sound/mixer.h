#pragma once
// The one software mixer behind every sound buffer: each buffer is a voice (its bytes, format,
// play cursor, gains and play flags); Render sums the playing voices, linearly resampled to
// 44100 Hz stereo, in floats and clamps the sum to 16 bits. Everything a voice holds is read
// and changed under the mixer's lock, so an output thread may render while the game thread
// works on its buffers.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/win_types.h"

namespace platform::sound {

constexpr DWORD kMixRate = 44100;

// The linear gain of a volume in hundredths of a decibel: 0 at -10000 and below, else 10^(v/2000).
float VolumeGain(LONG volume);
// Channel gains of a volume and pan: a pan to the right lowers the left channel by the pan's
// hundredths of a decibel, a pan to the left the right channel.
void PanGains(LONG volume, LONG pan, float* left, float* right);

// A notification position: a byte offset and an own reference to the event it signals.
struct NotifyPosition {
    DWORD offset;
    HANDLE event;
};

struct Voice {
    Voice() = default;
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;
    // Closes the references to the notification events.
    ~Voice();

    std::vector<std::uint8_t> bytes;
    WORD channels = 1;
    WORD bits = 8;
    DWORD rate = kMixRate;
    DWORD blockAlign = 1;
    DWORD frames = 0;             // whole frames in bytes
    std::uint64_t position = 0;   // in frames, 32 fractional bits
    std::uint64_t step = 0;       // source frames per output frame, 32 fractional bits
    LONG volume = 0;
    LONG pan = 0;
    float left = 1.0f;
    float right = 1.0f;
    bool playing = false;
    bool looping = false;
    // Signalled as the cursor passes their offsets.
    std::vector<NotifyPosition> notify;

    // Sets format and size: the bytes silent (0x80 for 8 bits), the cursor at 0.
    void Reset(WORD channelCount, DWORD samplesPerSec, WORD bitsPerSample, DWORD byteCount);
    void SetGains(LONG newVolume, LONG newPan);
    // Replaces the positions (the voice takes its own handle references).
    void SetNotify(const std::vector<NotifyPosition>& positions);
    // Signals the positions in [from, to) bytes, cyclically; every one when `all`.
    void SignalPassed(DWORD from, DWORD to, bool all) const;
    DWORD PlayCursorBytes() const { return static_cast<DWORD>(position >> 32) * blockAlign; }
};

class Mixer {
public:
    std::mutex& Lock() { return mutex_; }
    // The voice takes part in every render until it is removed (both take the lock).
    void Add(const std::shared_ptr<Voice>& voice);
    void Remove(const Voice* voice);
    // Interleaved left/right samples of `frames` output frames; playing voices move on, and a
    // voice that is not looping stops at its end with its cursor back at 0.
    void Render(std::int16_t* out, DWORD frames);
    std::size_t VoiceCount();

private:
    void RenderLocked(std::int16_t* out, DWORD frames);

    std::mutex mutex_;
    std::vector<std::shared_ptr<Voice>> voices_;
    std::vector<float> sum_;
};

} // namespace platform::sound
