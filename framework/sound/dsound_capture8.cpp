/*
 * Runs a looping capture buffer and a thread that waits for segment ends and passes the new bytes
 * to the subclass. Construct builds device, buffer, notifications and thread in that order, and
 * Release takes them down with the thread joined before the interfaces go. Start and Stop work the
 * gate the thread passes on each round. ProcessCapture reads the position, DeliverableBytes works
 * out how much is due, and Deliver hands it over and moves readOffset_ on, all under lock_.
 */
#include "framework/sound/dsound_capture8.h"

#include <vector>

#include "framework/core/exception.h"
#include "framework/core/log.h"

namespace bren {

namespace {

[[noreturn]] void Raise(const char* step) { throw Common::CException(step); }

} // namespace

// Holds a bare pointer, so the owner must outlive the thread; Release sees to that by joining it.
class CDSoundCapture8::CCaptureRunnable : public CRunnable {
public:
    explicit CCaptureRunnable(CDSoundCapture8* owner) : owner_(owner) {}
    void Run() override { owner_->CaptureLoop(); }

private:
    CDSoundCapture8* owner_;
};

CDSoundCapture8::CDSoundCapture8(const WAVEFORMATEX* format, const GUID* device)
{
    try {
        Construct(format, device);
    } catch (...) {
        LogCaughtException();
        Release();
    }
}

CDSoundCapture8::~CDSoundCapture8() { Release(); }

void CDSoundCapture8::Construct(const WAVEFORMATEX* format, const GUID* device)
{
    CLockGuard guard(&lock_);
    segmentSize_ = kSegmentSize;
    segmentCount_ = kSegmentCount;

    IDirectSoundCapture8* capture = nullptr;
    if (FAILED(DirectSoundCaptureCreate8(device, &capture, nullptr)) || capture == nullptr)
        Raise("DirectSoundCaptureCreate8");
    device_.reset_interface(capture);

    DSCBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwBufferBytes = segmentSize_ * segmentCount_;
    desc.lpwfxFormat = const_cast<WAVEFORMATEX*>(format);
    IDirectSoundCaptureBuffer* buffer = nullptr;
    if (FAILED(device_->CreateCaptureBuffer(&desc, &buffer, nullptr)) || buffer == nullptr)
        Raise("CreateCaptureBuffer");
    buffer_.reset_interface(buffer);

    void* notify = nullptr;
    if (FAILED(buffer_->QueryInterface(IID_IDirectSoundNotify8, &notify)) || notify == nullptr)
        Raise("IDirectSoundBuffer8::QueryInterface IID_IDirectSoundNotify8");
    notify_.reset_interface(static_cast<IDirectSoundNotify8*>(notify));

    // Each segment's last byte: the event fires once the whole segment has been captured.
    std::vector<DSBPOSITIONNOTIFY> positions(segmentCount_);
    // With 65536-byte segments the offsets are 65535, 131071, 196607 and 262143. They share one
    // event, so the thread learns which bytes are new from the read position, not from the event.
    for (DWORD i = 0; i < segmentCount_; ++i)
        positions[i] = {(i + 1) * segmentSize_ - 1, notifyEvent_.GetHandle()};
    if (FAILED(notify_->SetNotificationPositions(segmentCount_, positions.data())))
        Raise("SetNotificationPositions");

    // Started last, since the loop uses the buffer and the event as soon as the gate lets it
    // through.
    if (!thread_.Start(ref_object<CRunnable>(new CCaptureRunnable(this))))
        Raise("Rise Exception");
}

void CDSoundCapture8::Release()
{
    try {
        {
            CLockGuard guard(&lock_);
            if (!buffer_.empty())
                buffer_->Stop();
            thread_.Stop();
            gate_.Set(); // a thread parked at the gate sees the stop
        }
        // Joined outside the lock: the thread may be waiting for lock_ in ProcessCapture, and a
        // join with it held would never end. The interfaces go afterwards because a last delivery
        // still uses buffer_.
        thread_.Join(INFINITE);
        notify_.release();
        buffer_.release();
        device_.release();
    } catch (...) {
        LogCaughtException();
    }
}

void CDSoundCapture8::Start()
{
    CLockGuard guard(&lock_);
    gate_.Set();
    buffer_->Start(DSCBSTART_LOOPING);
}

void CDSoundCapture8::Stop()
{
    CLockGuard guard(&lock_);
    gate_.Reset();
    buffer_->Stop();
    // Runs on the caller's thread, so OnCaptureBuffer is not confined to the capture thread. The
    // buffer is stopped first so that the read position stands still, and the same thread enters
    // lock_ a second time.
    ProcessCapture(true);
}

DWORD CDSoundCapture8::GetStatus()
{
    CLockGuard guard(&lock_);
    DWORD status = 0;
    if (FAILED(buffer_->GetStatus(&status)))
        return 0;
    return status;
}

bool CDSoundCapture8::IsCapturing() { return (GetStatus() & DSCBSTATUS_CAPTURING) != 0; }

DWORD CDSoundCapture8::GetReadOffset()
{
    CLockGuard guard(&lock_);
    return readOffset_;
}

void CDSoundCapture8::CaptureLoop()
{
    try {
        CThreadRun* run = CThreadRun::Current();
        if (run == nullptr)
            return; // not on a framework thread: nothing could stop the loop
        const HANDLE handles[2] = {run->stop.GetHandle(), notifyEvent_.GetHandle()};
        for (;;) {
            if (WaitForSingleObject(handles[0], 0) != WAIT_TIMEOUT)
                return;
            if (gate_.Lock(INFINITE) == WAIT_FAILED)
                Raise("Wait Failed");
            // When both handles are signalled the lower index is reported, so a stop wins over a
            // pending segment.
            const DWORD result = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
            if (result == WAIT_FAILED)
                Raise("Wait Failed");
            if (result == WAIT_OBJECT_0)
                return;
            if (result == WAIT_OBJECT_0 + 1)
                ProcessCapture();
        }
    } catch (...) {
        LogCaughtException();
    }
}

DWORD CDSoundCapture8::DeliverableBytes(DWORD readPosition, bool tail) const
{
    const DWORD total = segmentSize_ * segmentCount_;
    // A read position below the offset has wrapped. With offset 196608 and position 10000, ahead
    // is 10000 + 262144 - 196608 = 75536; the sum 272144 rounds down to the segment end 262144, so
    // 65536 bytes are due and 10000 wait.
    const DWORD ahead = readPosition >= readOffset_ ? readPosition - readOffset_ : readPosition + total - readOffset_;
    if (tail)
        return ahead;
    // Up to the last segment end the read position has passed. After a stop's tail the read
    // offset sits inside a segment; the next delivery then completes that segment.
    const std::uint64_t end = (std::uint64_t(readOffset_) + ahead) / segmentSize_ * segmentSize_;
    return end > readOffset_ ? static_cast<DWORD>(end - readOffset_) : 0;
}

void CDSoundCapture8::Deliver(void* data, DWORD size)
{
    if (OnCaptureBuffer(static_cast<const std::uint8_t*>(data), size) < 0)
        Raise("OnCaptureBuffer");
    // Moved only after the subclass accepted the bytes, so a refused part is offered again. 196608
    // + 65536 wraps to 0.
    readOffset_ = (readOffset_ + size) % (segmentSize_ * segmentCount_);
}

void CDSoundCapture8::ProcessCapture(bool tail)
{
    CLockGuard guard(&lock_);
    try {
        DWORD capturePosition = 0;
        DWORD readPosition = 0;
        if (FAILED(buffer_->GetCurrentPosition(&capturePosition, &readPosition)))
            Raise("GetCurrentPosition");
        const DWORD n = DeliverableBytes(readPosition, tail);
        if (n == 0)
            return;
        void* first = nullptr;
        DWORD firstBytes = 0;
        void* second = nullptr;
        DWORD secondBytes = 0;
        if (FAILED(buffer_->Lock(readOffset_, n, &first, &firstBytes, &second, &secondBytes, 0)))
            Raise("Lock");
        // The region is unlocked also when a delivery fails: a region left locked would make
        // every later Lock fail and end the capture.
        try {
            Deliver(first, firstBytes);
            if (second != nullptr && secondBytes != 0)
                Deliver(second, secondBytes);
        } catch (...) {
            buffer_->Unlock(first, firstBytes, second, secondBytes);
            throw;
        }
        if (FAILED(buffer_->Unlock(first, firstBytes, second, secondBytes)))
            Raise("Unlock");
    } catch (...) {
        // The exception stops here, so a refusal or a failed Lock costs one round and the capture
        // loop goes on.
        LogCaughtException();
    }
}

} // namespace bren
