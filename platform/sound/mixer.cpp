/*
 * Turns the playing voices into one block of 16-bit stereo. Render takes the mixer's lock and
 * clears a float sum; each playing voice is then added through the MixVoice instance for its
 * format, which also moves its cursor. The cursor before and after that step decides which
 * notification events are signalled, and the sum is clamped last. Positions and steps are fixed
 * point with 32 fractional bits, so a cursor keeps its exact place between blocks.
 */
#include "platform/sound/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/win32/sync.h"

namespace platform::sound {

namespace {

constexpr std::uint64_t kOne = std::uint64_t{1} << 32;
constexpr float kFraction = 1.0f / 4294967296.0f;

// One channel of frame i, scaled to the 16-bit range.
template <int Bits>
inline float Sample(const std::uint8_t* frame)
{
    if constexpr (Bits == 8) {
        // Unsigned 8-bit data is centred on 128: 128 gives 0, 0 gives -32768 and 255 gives 32512.
        return static_cast<float>(static_cast<int>(frame[0]) - 128) * 256.0f;
    } else {
        std::int16_t v;
        // Copied rather than cast, since the byte array promises no alignment for 16-bit reads.
        std::memcpy(&v, frame, 2);
        return static_cast<float>(v);
    }
}

// Adds up to `frames` output frames of the voice into sum (stereo floats); stops a voice that
// is not looping at its end.
template <int Bits, int Channels>
void MixVoice(Voice& v, float* sum, DWORD frames)
{
    constexpr DWORD kBlock = Channels * Bits / 8;
    // Zero for mono, so both outputs read the same sample.
    constexpr DWORD kSecond = Channels == 2 ? Bits / 8 : 0;
    const std::uint8_t* data = v.bytes.data();
    const std::uint64_t end = static_cast<std::uint64_t>(v.frames) << 32;
    // Needs at least one frame, and the division below a step above zero; RenderLocked skips
    // voices without them.
    const DWORD last = v.frames - 1;
    const float gl = v.left;
    const float gr = v.right;
    std::uint64_t pos = v.position;
    const std::uint64_t step = v.step;
    DWORD done = 0;
    while (done < frames) {
        // Output frames until the cursor passes the end: no end test inside the run.
        const std::uint64_t left = end - pos;
        // Rounded up, so the last run reaches or passes the end: 10 source frames left at a step
        // of 0.5 give 20 output frames, 10 at a step of 3 give 4.
        std::uint64_t run = (left + step - 1) / step;
        if (run > frames - done)
            run = frames - done;
        float* out = sum + 2 * done;
        if (step == kOne) {
            const std::uint8_t* p = data + (pos >> 32) * kBlock;
            for (std::uint64_t k = 0; k < run; ++k, p += kBlock, out += 2) {
                out[0] += Sample<Bits>(p) * gl;
                out[1] += Sample<Bits>(p + kSecond) * gr;
            }
            pos += run << 32;
        } else {
            for (std::uint64_t k = 0; k < run; ++k, pos += step, out += 2) {
                const DWORD i = static_cast<DWORD>(pos >> 32);
                // The last frame blends into frame 0 when looping, which keeps the seam smooth;
                // otherwise it is held, so nothing is read past the data.
                const DWORD j = i < last ? i + 1 : (v.looping ? 0 : i);
                const float t = static_cast<float>(static_cast<std::uint32_t>(pos)) * kFraction;
                const std::uint8_t* a = data + i * kBlock;
                const std::uint8_t* b = data + j * kBlock;
                const float l0 = Sample<Bits>(a);
                const float r0 = Sample<Bits>(a + kSecond);
                out[0] += (l0 + (Sample<Bits>(b) - l0) * t) * gl;
                out[1] += (r0 + (Sample<Bits>(b + kSecond) - r0) * t) * gr;
            }
        }
        done += static_cast<DWORD>(run);
        if (pos >= end) {
            if (!v.looping) {
                v.playing = false;
                pos = 0;
                break;
            }
            // Keeps the overshoot, so a loop does not drift: a cursor at 10.5 in a 10-frame voice
            // goes on from 0.5.
            pos %= end;
        }
    }
    v.position = pos;
}

} // namespace

float VolumeGain(LONG volume)
{
    if (volume <= -10000)
        return 0.0f;
    return std::pow(10.0f, static_cast<float>(volume) / 2000.0f);
}

void PanGains(LONG volume, LONG pan, float* left, float* right)
{
    const float gain = VolumeGain(volume);
    *left = gain;
    *right = gain;
    // Only the far side is lowered: volume 0 with pan 2000 gives left 0.1 and right 1.
    if (pan > 0)
        *left = gain * VolumeGain(-pan);
    else if (pan < 0)
        *right = gain * VolumeGain(pan);
}

void Voice::Reset(WORD channelCount, DWORD samplesPerSec, WORD bitsPerSample, DWORD byteCount)
{
    channels = channelCount;
    rate = samplesPerSec;
    bits = bitsPerSample;
    blockAlign = static_cast<DWORD>(channels) * bits / 8;
    // A trailing partial frame is never played: 10 bytes of 16-bit stereo make 2 frames.
    frames = blockAlign ? byteCount / blockAlign : 0;
    bytes.assign(byteCount, bits == 8 ? 0x80 : 0);
    position = 0;
    // 22050 Hz gives a step of one half, 0x80000000.
    step = (static_cast<std::uint64_t>(rate) << 32) / kMixRate;
    playing = false;
    looping = false;
    // Volume and pan outlast a format change, as do the notification positions.
    SetGains(volume, pan);
}

Voice::~Voice()
{
    for (const NotifyPosition& n : notify)
        CloseHandle(n.event);
}

void Voice::SetNotify(const std::vector<NotifyPosition>& positions)
{
    std::vector<NotifyPosition> taken;
    taken.reserve(positions.size());
    // New references are taken before the old ones are closed, so an event present in both lists
    // stays open throughout.
    for (const NotifyPosition& n : positions)
        taken.push_back({n.offset, DuplicateKernelHandle(n.event)});
    taken.swap(notify);
    for (const NotifyPosition& n : taken)
        CloseHandle(n.event);
}

void Voice::SignalPassed(DWORD from, DWORD to, bool all) const
{
    for (const NotifyPosition& n : notify) {
        // When from exceeds to, the cursor wrapped: from 900 to 100 signals offsets 950 and 50 but
        // not 500. Equal ends signal nothing unless all is set.
        const bool passed = all || (from <= to ? (n.offset >= from && n.offset < to) : (n.offset >= from || n.offset < to));
        if (passed)
            SetEvent(n.event);
    }
}

void Voice::SetGains(LONG newVolume, LONG newPan)
{
    volume = newVolume;
    pan = newPan;
    PanGains(volume, pan, &left, &right);
}

void Mixer::Add(const std::shared_ptr<Voice>& voice)
{
    std::lock_guard<std::mutex> lock(mutex_);
    voices_.push_back(voice);
}

void Mixer::Remove(const Voice* voice)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(voices_, [voice](const std::shared_ptr<Voice>& v) { return v.get() == voice; });
}

std::size_t Mixer::VoiceCount()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return voices_.size();
}

void Mixer::Render(std::int16_t* out, DWORD frames)
{
    std::lock_guard<std::mutex> lock(mutex_);
    RenderLocked(out, frames);
}

void Mixer::RenderLocked(std::int16_t* out, DWORD frames)
{
    // Grows only, so later blocks of the same size or smaller allocate nothing.
    if (sum_.size() < 2u * frames)
        sum_.resize(2u * frames);
    float* sum = sum_.data();
    std::fill(sum, sum + 2u * frames, 0.0f);
    for (const std::shared_ptr<Voice>& p : voices_) {
        Voice& v = *p;
        if (!v.playing || v.frames == 0 || v.step == 0)
            continue;
        const DWORD from = v.PlayCursorBytes();
        // A step over the whole buffer passes every position.
        const bool all = ((v.step * frames) >> 32) >= v.frames;
        // A silent voice that does not loop still goes through MixVoice, which stops it at its
        // end.
        if (v.left == 0.0f && v.right == 0.0f && v.looping) {
            // Silent and endless: only the cursor moves.
            const std::uint64_t end = static_cast<std::uint64_t>(v.frames) << 32;
            v.position = (v.position + v.step * frames) % end;
        } else {
            const int kind = (v.bits == 16 ? 2 : 0) + (v.channels == 2 ? 1 : 0);
            switch (kind) {
            case 0: MixVoice<8, 1>(v, sum, frames); break;
            case 1: MixVoice<8, 2>(v, sum, frames); break;
            case 2: MixVoice<16, 1>(v, sum, frames); break;
            default: MixVoice<16, 2>(v, sum, frames); break;
            }
        }
        if (!v.notify.empty()) {
            // A voice that ran to its end passed everything up to the end.
            const DWORD to = v.playing ? v.PlayCursorBytes() : v.frames * v.blockAlign;
            v.SignalPassed(from, to, all);
        }
    }
    for (DWORD i = 0; i < 2u * frames; ++i) {
        // Clamped only after summing, so voices of opposite sign can cancel first: 30000 + 20000 -
        // 15000 ends as 32767, not 17767.
        const float s = std::clamp(sum[i], -32768.0f, 32767.0f);
        out[i] = static_cast<std::int16_t>(std::lrint(s));
    }
}

} // namespace platform::sound
