#pragma once
// A whole sound in one buffer, filled once at construction from a RIFF WAVE file read chunk
// by chunk or an Ogg Vorbis file decoded in one pass. A sound that failed to load has no
// buffer: its failure is in the log and it acts as a null sound (silent, volume 0), so that a
// damaged file never ends the game.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "framework/io/stream.h"
#include "framework/sound/sound.h"
#include "framework/sound/sound_file_info.h"
#include "platform/sound/dsound.h"

namespace bren {

class CStaticSound8 : public CSound8 {
public:
    // Static buffers: volume and pan control (the device adds its own flags).
    static constexpr DWORD kBufferFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN;

    explicit CStaticSound8(const CSoundFileInfo& info);
    ~CStaticSound8() override;

    void Play() override;
    void Stop(bool rewind) override;
    // Starts the sound (or goes on with the new mode).
    void SetLoop(bool loop) override;
    void Rewind() override;
    std::int32_t SetVolume(std::int32_t volume) override;
    std::int32_t GetVolume() override;
    void SetMinVolume(std::int32_t volume) override;
    void SetMaxVolume(std::int32_t volume) override;
    std::int32_t GetMinVolume() override { return minVolume_; }
    std::int32_t GetMaxVolume() override { return maxVolume_; }
    void SetPan(std::int32_t pan) override;
    std::int32_t GetPan() override;
    float GetLength() override;
    std::uint32_t GetStatus() override;
    bool IsLooping() override { return loop_; }

    bool HasBuffer() const { return !buffer_.empty(); }
    IDirectSoundBuffer8* GetBuffer() const { return buffer_.get(); }

    // Both raise the framework exception with the failing step's name.
    void LoadWave(CStream& stream);
    void LoadOgg(const StreamRef& stream);

private:
    void MakeBuffer(const WAVEFORMATEX& format, DWORD bytes);

    bool loop_ = false;
    std::int32_t minVolume_ = -10000;
    std::int32_t maxVolume_ = 0;
    ref_object<IDirectSoundBuffer8> buffer_;
};

} // namespace bren
