#pragma once
// The sound interface every playable sound implements, and the sound that does nothing (for a
// missing or unreadable file). Volumes are hundredths of a decibel (-10000 silence .. 0 full),
// pans -10000 (left) .. 10000 (right).
#include <cstdint>

namespace bren {

class CSound8 {
public:
    virtual void Play() = 0;
    virtual void Stop(bool rewind) = 0;
    virtual void SetLoop(bool loop) = 0;
    virtual void Rewind() = 0;
    // Clamped to the range (the maximum tested first); the volume applied.
    virtual std::int32_t SetVolume(std::int32_t volume) = 0;
    virtual std::int32_t GetVolume() = 0;
    // Moves the current volume into the new bound first when it lies outside.
    virtual void SetMinVolume(std::int32_t volume) = 0;
    virtual void SetMaxVolume(std::int32_t volume) = 0;
    virtual std::int32_t GetMinVolume() = 0;
    virtual std::int32_t GetMaxVolume() = 0;
    virtual void SetPan(std::int32_t pan) = 0;
    virtual std::int32_t GetPan() = 0;
    // Milliseconds of the whole sound.
    virtual float GetLength() = 0;
    // The buffer's status bits (1 playing, 4 looping); 0 when the query fails.
    virtual std::uint32_t GetStatus() = 0;
    virtual bool IsPlaying() { return (GetStatus() & 1) != 0; }
    virtual bool IsLooping() = 0;
    virtual ~CSound8() = default;

protected:
    // The value SetVolume applies for the range.
    static std::int32_t ClampVolume(std::int32_t volume, std::int32_t minimum, std::int32_t maximum)
    {
        if (volume > maximum)
            return maximum;
        if (volume < minimum)
            return minimum;
        return volume;
    }
};

class CNullSound8 final : public CSound8 {
public:
    void Play() override {}
    void Stop(bool) override {}
    void SetLoop(bool) override {}
    void Rewind() override {}
    std::int32_t SetVolume(std::int32_t) override { return 0; }
    std::int32_t GetVolume() override { return 0; }
    void SetMinVolume(std::int32_t) override {}
    void SetMaxVolume(std::int32_t) override {}
    std::int32_t GetMinVolume() override { return 0; }
    std::int32_t GetMaxVolume() override { return 0; }
    void SetPan(std::int32_t) override {}
    std::int32_t GetPan() override { return 0; }
    float GetLength() override { return 0.0f; }
    std::uint32_t GetStatus() override { return 0; }
    bool IsPlaying() override { return false; }
    bool IsLooping() override { return false; }
};

} // namespace bren
