#pragma once
// A sound streamed through a ring of four 65536-byte segments: its notify thread refills the
// segment after the one the play cursor has entered, from the decoder's intro part first and
// then its main part, which loops when the loop flag is set. A stream whose construction
// failed is released: its failure is in the log and every operation that needs the buffer or
// the decoder raises "null".
#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/core/event.h"
#include "framework/core/lock.h"
#include "framework/core/ref_object.h"
#include "framework/core/thread.h"
#include "framework/sound/decoder.h"
#include "framework/sound/sound.h"
#include "framework/sound/sound_file_info.h"
#include "platform/sound/dsound.h"

namespace bren {

class CStreamSound8 : public CSound8 {
public:
    static constexpr DWORD kBufferFlags =
        DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN;
    static constexpr DWORD kSegmentSize = 65536;
    static constexpr DWORD kSegmentCount = 4;

    explicit CStreamSound8(const CSoundFileInfo& info);
    // Over a decoder made elsewhere (tests, tools); null raises "UnknownFormat" inside.
    explicit CStreamSound8(const ref_object<TDecoder>& decoder);
    // Stops the buffer and waits for the notify thread before anything it uses goes.
    ~CStreamSound8() override;
    CStreamSound8(const CStreamSound8&) = delete;
    CStreamSound8& operator=(const CStreamSound8&) = delete;

    void Play() override;
    // With rewind: position 0, silence, the decoder at its start and segment 0 refilled.
    void Stop(bool rewind) override;
    // Takes effect when the main part next runs out during a refill.
    void SetLoop(bool loop) override;
    void Rewind() override;
    std::int32_t SetVolume(std::int32_t volume) override;
    std::int32_t GetVolume() override;
    void SetMinVolume(std::int32_t volume) override;
    void SetMaxVolume(std::int32_t volume) override;
    std::int32_t GetMinVolume() override { return minVolume_.load(); }
    std::int32_t GetMaxVolume() override { return maxVolume_.load(); }
    void SetPan(std::int32_t pan) override;
    std::int32_t GetPan() override;
    float GetLength() override;
    std::uint32_t GetStatus() override;
    bool IsLooping() override { return loop_.load() != 0; }

    bool IsReleased();
    // Notifications the thread has handled so far (tests wait for it after moving the cursor).
    std::uint32_t GetNotifyCount() const { return handled_.load(); }

private:
    DWORD NextSegment(DWORD i) const { return i + 1 == segmentCount_ ? 0 : i + 1; }
    void FillBufferWithSilence(std::uint16_t bitsPerSample);
    // Decoder and end mark back at the start, segment 0 filled.
    void Prime();
    void FillSegment(DWORD segment);
    void ReadIntoSegment(std::uint8_t* destination, DWORD bytes, DWORD segment);
    void EndData(std::uint8_t* rest, DWORD bytes, DWORD written, DWORD segment, const char* why);
    void NotifyLoop();
    void OnNotify();
    void Release();
    // Steps 2 to 9 of the construction, under the stream lock.
    void Create();

    friend class CStreamNotifyRun;

    CThread thread_{INFINITE};
    CEvent playGate_{true, false};
    std::vector<ref_object<CEvent>> notifyEvents_;
    CCriticalSection lock_;
    std::atomic<std::int32_t> loop_{0};
    std::atomic<std::int32_t> minVolume_{-10000};
    std::atomic<std::int32_t> maxVolume_{0};
    // Under the stream lock from here on.
    std::int32_t endSegment_ = -1;
    DWORD segmentSize_ = kSegmentSize;
    DWORD segmentCount_ = kSegmentCount;
    DWORD nextFill_ = 0; // the segment the next refill writes
    bool failureLogged_ = false;
    ref_object<IDirectSoundBuffer8> buffer_;
    ref_object<IDirectSoundNotify8> notify_;
    ref_object<TDecoder> decoder_;
    std::atomic<std::uint32_t> handled_{0};
};

} // namespace bren
