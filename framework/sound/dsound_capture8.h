#pragma once
// Sound capture: records from a DirectSoundCapture 8 device into a looping buffer of 4 segments
// of 65536 bytes and hands every completed segment, on the capture thread, to OnCaptureBuffer,
// which a subclass implements. Stop hands over the rest captured since the last delivery.
// A device that cannot be opened leaves one log entry and an inert object: Start, Stop and
// GetStatus then raise CNullPointerException "null".
//
// A subclass calls Release first in its own destructor: by the time this class's destructor
// runs, the subclass's OnCaptureBuffer is gone while the capture thread may still deliver.
#include <cstdint>

#include "framework/core/event.h"
#include "framework/core/lock.h"
#include "framework/core/ref_object.h"
#include "framework/core/thread.h"
#include "platform/sound/capture.h"

namespace bren {

class CDSoundCapture8 {
public:
    static constexpr DWORD kSegmentSize = 65536;
    static constexpr DWORD kSegmentCount = 4;

    // The format is read during construction; a null device is the default device. Never
    // throws: a failing step is logged and the object stays inert.
    CDSoundCapture8(const WAVEFORMATEX* format, const GUID* device);
    CDSoundCapture8(const CDSoundCapture8&) = delete;
    CDSoundCapture8& operator=(const CDSoundCapture8&) = delete;

    // Opens the gate for the capture thread and starts the buffer looping.
    virtual void Start();
    // Closes the gate, stops the buffer and delivers what was captured since the last delivery.
    virtual void Stop();
    // The buffer's status bits; 0 when the query fails.
    virtual DWORD GetStatus();
    virtual bool IsCapturing();
    virtual ~CDSoundCapture8();

    // Stops capture and the thread (waiting for it), then lets go of the interfaces. Repeatable.
    void Release();
    // Where the next delivery starts in the buffer.
    DWORD GetReadOffset();

protected:
    // The bytes are valid during the call only; a negative answer refuses them (they are
    // offered again with the next delivery). Runs with the object's lock held.
    virtual std::int32_t OnCaptureBuffer(const std::uint8_t* data, DWORD size) = 0;

    // Delivers whole segments up to the read position; with `tail` everything up to it.
    void ProcessCapture(bool tail = false);

private:
    class CCaptureRunnable;

    void Construct(const WAVEFORMATEX* format, const GUID* device);
    void CaptureLoop();
    DWORD DeliverableBytes(DWORD readPosition, bool tail) const;
    void Deliver(void* data, DWORD size);

    CThread thread_{INFINITE};
    CEvent gate_{true, false};
    CEvent notifyEvent_{false, false};
    CCriticalSection lock_;
    DWORD segmentSize_ = 0;
    DWORD segmentCount_ = 0;
    DWORD readOffset_ = 0;
    ref_object<IDirectSoundCapture8> device_;
    ref_object<IDirectSoundCaptureBuffer> buffer_;
    ref_object<IDirectSoundNotify8> notify_;
};

} // namespace bren
