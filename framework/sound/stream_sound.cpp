/*
 * Plays a decoder's output through a small looping device buffer, refilled one segment at a time.
 * Create builds the buffer, its position events and the notify thread; the thread waits in
 * NotifyLoop, and OnNotify compares the play cursor with nextFill_ to decide which segments to
 * fill. Play opens playGate_, while Stop and Rewind close it and so park the thread. Callers and
 * the thread share the buffer, decoder and fill state under lock_, which must be re-entrant
 * because locked code calls Stop and Rewind. Release stops and joins the thread before dropping
 * what it uses.
 */
#include "framework/sound/stream_sound.h"

#include <cstring>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/periodic_thread.h"
#include "framework/core/text.h"
#include "framework/sound/dsound8.h"
#include "framework/sound/pcm_format.h"

namespace bren {

namespace {

[[noreturn]] void Fail(const char* what) { throw Common::CException(what); }

} // namespace

// Holds a plain pointer because the sound's own destructor ends the thread; an owning reference
// would keep the sound alive for as long as the thread ran.
class CStreamNotifyRun final : public CRunnable {
public:
    explicit CStreamNotifyRun(CStreamSound8* sound) : sound_(sound) {}
    // The stream joins this thread before any of its members go.
    void Run() override { sound_->NotifyLoop(); }

private:
    CStreamSound8* sound_;
};

CStreamSound8::CStreamSound8(const CSoundFileInfo& info)
{
    try {
        CLockGuard guard(&lock_);
        if (info.kind == SoundFileKind::Wave)
            decoder_ = ref_object<TDecoder>(new TwavDecoder(info));
        else if (info.kind == SoundFileKind::Ogg)
            decoder_ = ref_object<TDecoder>(new ToggDecoder(info));
        else
            Fail("UnknownFormat");
        Create();
    } catch (...) {
        LogCaughtException();
        // The guard belongs to the try block and is gone by now, so Release can join the thread
        // without this thread holding lock_.
        Release();
    }
}

CStreamSound8::CStreamSound8(const ref_object<TDecoder>& decoder)
{
    try {
        CLockGuard guard(&lock_);
        if (decoder.empty())
            Fail("UnknownFormat");
        decoder_ = decoder;
        Create();
    } catch (...) {
        LogCaughtException();
        Release();
    }
}

void CStreamSound8::Create()
{
    segmentSize_ = kSegmentSize;
    segmentCount_ = kSegmentCount;
    IDirectSoundBuffer8* buffer =
        CDSound8::GetInstance().CreateSoundBuffer(decoder_->GetFormat(), segmentSize_ * segmentCount_, kBufferFlags);
    if (buffer == nullptr)
        Fail("CDSound8::CreateSoundBuffer");
    buffer_.reset_interface(buffer);
    FillBufferWithSilence(decoder_->GetFormat()->wBitsPerSample);
    void* notify = nullptr;
    if (FAILED(buffer_->QueryInterface(IID_IDirectSoundNotify8, &notify)) || notify == nullptr)
        Fail("IDirectSoundBuffer8::QueryInterface IID_IDirectSoundNotify8");
    notify_.reset_interface(static_cast<IDirectSoundNotify8*>(notify));
    std::vector<DSBPOSITIONNOTIFY> positions;
    for (DWORD i = 0; i < segmentCount_; ++i) {
        notifyEvents_.emplace_back(new CEvent(false, false));
        // One event per segment start: offsets 0, 65536, 131072 and 196608. Positions are set
        // before play starts, as DirectSound refuses them on a playing buffer.
        positions.push_back({i * segmentSize_, notifyEvents_.back()->GetHandle()});
    }
    if (FAILED(notify_->SetNotificationPositions(segmentCount_, positions.data())))
        Fail("SetNotificationPositions");
    // A rewinding stop without its silence fill: the buffer was filled with silence above.
    Rewind();
    // Started last, when all it uses exists. NotifyLoop first takes lock_, which the constructor
    // still holds, so it gets no further until construction ends.
    if (!thread_.Start(ref_object<CRunnable>(new CStreamNotifyRun(this))))
        Fail("Rise Exception");
}

CStreamSound8::~CStreamSound8() { Release(); }

void CStreamSound8::Release()
{
    try {
        {
            CLockGuard guard(&lock_);
            if (!buffer_.empty())
                buffer_->Stop();
            thread_.Stop();
            playGate_.Set(); // a thread waiting for play wakes and sees the stop
        }
        // Outside the lock, so that a refill in progress can finish.
        thread_.Join(INFINITE);
        CLockGuard guard(&lock_);
        // Only after the join: NotifyLoop waits on raw handles copied from these events.
        notifyEvents_.clear();
        decoder_.release();
        notify_.release();
        buffer_.release();
    } catch (...) {
        LogCaughtException();
    }
}

bool CStreamSound8::IsReleased()
{
    CLockGuard guard(&lock_);
    return buffer_.empty();
}

void CStreamSound8::Play()
{
    CLockGuard guard(&lock_);
    playGate_.Set();
    // The device buffer loops whatever loop_ says, because it is a ring that refills keep ahead of
    // the cursor. Whether the music repeats is decided in ReadIntoSegment.
    buffer_->Play(0, 0, DSBPLAY_LOOPING);
}

void CStreamSound8::Stop(bool rewind)
{
    CLockGuard guard(&lock_);
    playGate_.Reset();
    buffer_->Stop();
    if (rewind) {
        buffer_->SetCurrentPosition(0);
        // Prime refills only segment 0, so the other three would still hold sound from before the
        // rewind. The silence must come first, or it would wipe what Prime writes.
        FillBufferWithSilence(decoder_->GetFormat()->wBitsPerSample);
        Prime();
    }
}

// Unlike the static sound's SetLoop, this only stores the flag and starts nothing.
void CStreamSound8::SetLoop(bool loop) { loop_.store(loop ? 1 : 0); }

void CStreamSound8::Rewind()
{
    CLockGuard guard(&lock_);
    playGate_.Reset();
    buffer_->Stop();
    buffer_->SetCurrentPosition(0);
    Prime();
}

std::int32_t CStreamSound8::SetVolume(std::int32_t volume)
{
    const std::int32_t applied = ClampVolume(volume, minVolume_.load(), maxVolume_.load());
    CLockGuard guard(&lock_);
    buffer_->SetVolume(applied);
    return applied;
}

std::int32_t CStreamSound8::GetVolume()
{
    CLockGuard guard(&lock_);
    LONG volume = 0;
    if (FAILED(buffer_->GetVolume(&volume)))
        return 0;
    return volume;
}

void CStreamSound8::SetMinVolume(std::int32_t volume)
{
    if (GetVolume() < volume)
        SetVolume(volume);
    minVolume_.store(volume);
}

void CStreamSound8::SetMaxVolume(std::int32_t volume)
{
    if (GetVolume() > volume)
        SetVolume(volume);
    maxVolume_.store(volume);
}

void CStreamSound8::SetPan(std::int32_t pan)
{
    CLockGuard guard(&lock_);
    buffer_->SetPan(pan);
}

std::int32_t CStreamSound8::GetPan()
{
    CLockGuard guard(&lock_);
    LONG pan = 0;
    if (FAILED(buffer_->GetPan(&pan)))
        return 0;
    return pan;
}

float CStreamSound8::GetLength()
{
    CLockGuard guard(&lock_);
    // The length comes from the decoder, since the buffer holds only four segments of the sound.
    return PcmBytesToMs(*decoder_->GetFormat(), decoder_->GetTotalSize());
}

std::uint32_t CStreamSound8::GetStatus()
{
    CLockGuard guard(&lock_);
    DWORD status = 0;
    if (FAILED(buffer_->GetStatus(&status)))
        return 0;
    return status;
}

void CStreamSound8::FillBufferWithSilence(std::uint16_t bitsPerSample)
{
    void* region = nullptr;
    DWORD bytes = 0;
    if (FAILED(buffer_->Lock(0, 0, &region, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER)) || region == nullptr)
        return;
    // The byte depends on the sample width: 8-bit PCM is unsigned and rests at 128, 16-bit at 0.
    std::memset(region, SilenceByte(bitsPerSample), bytes);
    buffer_->Unlock(region, bytes, nullptr, 0);
}

void CStreamSound8::Prime()
{
    // An end found before the rewind belongs to the old pass.
    endSegment_ = -1;
    decoder_->Rewind();
    nextFill_ = 0;
    FillSegment(0);
}

void CStreamSound8::FillSegment(DWORD segment)
{
    // Advanced before the lock, so a failed lock still moves on to the next segment. The decoder
    // has not been read then, so no sound is skipped.
    nextFill_ = NextSegment(segment);
    void* region = nullptr;
    DWORD bytes = 0;
    if (FAILED(buffer_->Lock(segment * segmentSize_, segmentSize_, &region, &bytes, nullptr, nullptr, 0)) ||
        region == nullptr)
        return; // the segment plays its old contents once more
    ReadIntoSegment(static_cast<std::uint8_t*>(region), bytes, segment);
    buffer_->Unlock(region, bytes, nullptr, 0);
}

// Fills the segment from as many reads as it takes. With 65536 bytes wanted and 10000 left of the
// intro, the first read gives 10000, the intro is marked done and the main part is asked for
// 55536. If that runs short while looping, the main part is sought to 0 and read again; the intro
// is not repeated.
void CStreamSound8::ReadIntoSegment(std::uint8_t* destination, DWORD bytes, DWORD segment)
{
    TDecoder& decoder = *decoder_;
    DWORD written = 0;
    bool justSought = false; // nothing read since the main part was sought back to 0
    for (;;) {
        const DWORD left = bytes - written;
        if (decoder.IsInIntro()) {
            const std::int32_t got = decoder.ReadIntro(destination + written, left);
            // Tested before the cast below, where a negative result would become a huge count and
            // pass for a full read.
            if (got < 0)
                return EndData(destination, bytes, written, segment, "decoder error");
            if (static_cast<DWORD>(got) >= left)
                return;
            decoder.SetIntroDone(true);
            written += static_cast<DWORD>(got);
            continue;
        }
        const std::int32_t got = decoder.ReadMain(destination + written, left);
        if (got < 0)
            return EndData(destination, bytes, written, segment, "decoder error");
        if (static_cast<DWORD>(got) >= left)
            return;
        written += static_cast<DWORD>(got);
        if (got > 0)
            justSought = false;
        if (loop_.load() == 0)
            return EndData(destination, bytes, written, segment, nullptr);
        // A read that gives nothing straight after the seek means the main part is empty; without
        // this test the loop would never end.
        if (justSought)
            return EndData(destination, bytes, written, segment, "empty loop");
        decoder.SeekMain(0);
        justSought = true;
    }
}

void CStreamSound8::EndData(std::uint8_t* destination, DWORD bytes, DWORD written, DWORD segment, const char* why)
{
    std::memset(destination + written, SilenceByte(decoder_->GetFormat()->wBitsPerSample), bytes - written);
    // A segment that got the last sound still plays; the stop comes at the segment after it.
    endSegment_ = static_cast<std::int32_t>(written > 0 ? NextSegment(segment) : segment);
    if (why != nullptr && !failureLogged_) {
        failureLogged_ = true;
        GetLogStream() << "CStreamSound8: stream ended (" << why << ")" << '\n' << std::flush;
    }
}

void CStreamSound8::NotifyLoop()
{
    try {
        CThreadRun* run = CThreadRun::Current();
        if (run == nullptr)
            return;
        HANDLE stop = run->stop.GetHandle();
        std::vector<HANDLE> segments;
        {
            CLockGuard guard(&lock_);
            for (const ref_object<CEvent>& e : notifyEvents_)
                segments.push_back(e->GetHandle());
        }
        for (;;) {
            if (WaitForSingleObject(stop, 0) != WAIT_TIMEOUT)
                return;
            CWaitList gate;
            // The stop handle goes in first in both lists, because result 0 is read as stop.
            gate.AddHandle(stop);
            gate.AddHandle(playGate_.GetHandle());
            const DWORD opened = gate.WaitMultiple(false, INFINITE);
            if (opened == WAIT_FAILED)
                Fail("Wait Failed");
            if (opened == 0)
                return;
            CWaitList wait;
            wait.AddHandle(stop);
            for (HANDLE h : segments)
                wait.AddHandle(h);
            const DWORD signalled = wait.WaitMultiple(false, INFINITE);
            if (signalled == WAIT_FAILED || signalled == WAIT_TIMEOUT)
                Fail("Wait Failed");
            if (signalled == 0)
                return;
            // Which event fired is not passed on; OnNotify asks the cursor instead.
            OnNotify();
        }
    } catch (...) {
        LogCaughtException();
    }
}

void CStreamSound8::OnNotify()
{
    CLockGuard guard(&lock_);
    // Counts on leaving by whichever return, so a watcher of the count sees it change only after
    // the refill is done.
    struct Count {
        std::atomic<std::uint32_t>& n;
        ~Count() { n.fetch_add(1); }
    } count{handled_};
    if (buffer_.empty())
        return;
    // The cursor, not the event, says where the play is: a notification that waited while the
    // stream was rewound, or two that came in one step, still refill in order.
    DWORD play = 0;
    if (FAILED(buffer_->GetCurrentPosition(&play, nullptr)))
        return;
    DWORD at = play / segmentSize_;
    if (at >= segmentCount_)
        at = segmentCount_ - 1;
    // The cursor has entered the marked segment, so the sound is over. Stop(true) also primes the
    // stream, ready to play from the start.
    if (static_cast<std::int32_t>(at) == endSegment_) {
        endSegment_ = -1;
        Stop(true);
        return;
    }
    const DWORD target = NextSegment(at);
    // How many segments the fill lags, modulo 4. Cursor in 1 with nextFill_ 2: target 2, lag 0,
    // one fill. Cursor in 2 with nextFill_ still 2: target 3, (3 + 4 - 2) % 4 = 1, so 2 and 3 are
    // filled in order, as the decoder delivers them. Cursor in 1 with nextFill_ 3: lag 3, meaning
    // the target is already filled.
    const DWORD behind = (target + segmentCount_ - nextFill_) % segmentCount_;
    if (behind == segmentCount_ - 1)
        return; // filled ahead already
    for (DWORD k = 0; k <= behind; ++k)
        FillSegment(nextFill_);
}

} // namespace bren
