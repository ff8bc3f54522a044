/*
 * Implements DirectSound capture over a ring buffer filled either by SDL's default recording
 * device or by a virtual device that produces a known byte pattern. DirectSoundCaptureCreate8
 * picks the source: an installed virtual device wins, otherwise SDL must be able to record. The
 * device object makes buffers, and the buffer and notification objects are thin fronts that share
 * one CaptureCore, where the ring, position and events live. Source bytes pass through
 * AcceptableLocked, which limits them, and WriteLocked, which stores them and signals events.
 * Where both locks are needed, the virtual state's mutex is taken before the core's.
 */
#include "platform/sound/capture.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/win32/kernel_object.h"
#include "platform/sound/counted.h"
#include "platform/sound/output.h"
#include "platform/sound/virtual_capture.h"
#include "platform/win32/sync.h"

namespace platform::sound {

class CaptureCore;

// Shared by the virtual device and by the capture devices and cores made while it is installed, so
// it outlives the virtual device if they do.
struct VirtualCaptureState {
    CallScript script;
    std::mutex mutex;                // guards what follows; taken before a buffer's own lock
    // Weak because a core holds this state strongly; a strong pointer back would form a cycle and
    // keep a released buffer alive.
    std::weak_ptr<CaptureCore> live; // the newest buffer
    // Bytes accepted so far across buffers. It is the pattern index of the next byte, so a new
    // buffer continues the pattern where the last one stopped.
    std::uint64_t recorded = 0;
};

// One reference to SDL's audio subsystem, held while a source may use it.
class SdlAudioReference {
public:
    SdlAudioReference() = default;
    SdlAudioReference(const SdlAudioReference&) = delete;
    SdlAudioReference& operator=(const SdlAudioReference&) = delete;
    ~SdlAudioReference()
    {
        // SDL counts subsystem references, so only a successful Init may be paired with a quit.
        if (held_) {
            WaitForAudioClose();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    // Call it once per object: held_ remembers a single reference, and the destructor gives back
    // just one.
    bool Init()
    {
        WaitForAudioClose();
        held_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        return held_;
    }

private:
    bool held_ = false;
};

namespace {

std::mutex& InstallMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The caller must hold InstallMutex while using the returned reference.
std::shared_ptr<VirtualCaptureState>& Installed()
{
    static std::shared_ptr<VirtualCaptureState> state;
    return state;
}

// Returns a copy of the pointer, so the state stays valid for the caller even if the virtual
// device is uninstalled right afterwards.
std::shared_ptr<VirtualCaptureState> InstalledCaptureState()
{
    std::lock_guard<std::mutex> lock(InstallMutex());
    return Installed();
}

// Whether SDL has a default recording device that opens now (in any format).
bool SdlCanRecord()
{
    SdlAudioReference audio;
    if (!audio.Init())
        return false;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioSpec have{};
    // A null name with capture set to 1 asks for the default recording device. Allowing any change
    // means an unusual native format does not count as a failure.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (device == 0)
        return false;
    SDL_CloseAudioDevice(device);
    return true;
}

} // namespace

// Where a source's bytes go: the ring, its read position and notifications, and the lock
// region in progress. Everything is read and changed under `mutex`; the source writes from its
// own thread.
class CaptureCore {
public:
    CaptureCore(const WAVEFORMATEX& format, DWORD size, std::shared_ptr<VirtualCaptureState> script)
        : format_(format), ring_(size, format.wBitsPerSample == 8 ? 0x80 : 0), script_(std::move(script))
    {
    }
    ~CaptureCore()
    {
        CloseSource(); // the source's thread may still be writing
        for (auto& n : notifies_)
            CloseHandle(n.second);
    }
    CaptureCore(const CaptureCore&) = delete;
    CaptureCore& operator=(const CaptureCore&) = delete;

    // Without a virtual device every call passes; with one, its script decides by the call's name.
    HRESULT Check(const char* name) const { return script_ ? script_->script.Check(name) : S_OK; }
    std::mutex& Mutex() { return mutex_; }
    // Needs no lock because the ring keeps the size it was built with.
    DWORD Size() const { return static_cast<DWORD>(ring_.size()); }

    // SDL's default recording device in the buffer's format (SDL converts); false when none opens.
    bool OpenSdlSource()
    {
        // Held locally until the device has opened, so a failed open gives the audio reference
        // back on return.
        auto audio = std::make_unique<SdlAudioReference>();
        if (!audio->Init())
            return false;
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(format_.nSamplesPerSec);
        want.format = format_.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
        want.channels = static_cast<Uint8>(format_.nChannels);
        want.samples = 1024;
        want.callback = &CaptureCore::SdlCallback;
        // SDL keeps this raw pointer, so the object must stay at its address until CloseSource has
        // run.
        want.userdata = this;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0); // starts paused
        if (device_ == 0)
            return false;
        audio_ = std::move(audio);
        return true;
    }

    // Bytes the source can hand over now: none while stopped, up to the end without looping.
    DWORD AcceptableLocked(DWORD n) const
    {
        if (!capturing_)
            return 0;
        // With a ring of 1000 bytes and the position at 900, an offer of 300 is cut to 100 without
        // looping and taken whole with it.
        return looping_ ? n : std::min(n, Size() - position_);
    }

    // The source's bytes in capture order; the caller holds the mutex and passes at most
    // AcceptableLocked bytes. Fires every notification whose byte was written.
    void WriteLocked(const std::uint8_t* data, DWORD n)
    {
        if (n == 0)
            return;
        const DWORD size = Size();
        // Of more than a whole ring only the last ring's worth stays.
        const DWORD skip = n > size ? n - size : 0;
        // For a ring of 100, position 30 and n = 250, skip is 150 and start is 80; 20 bytes go to
        // the end of the ring and 80 to its front. The position also ends at 80, just past the
        // newest byte.
        const DWORD start = static_cast<DWORD>((std::uint64_t(position_) + skip) % size);
        const DWORD keep = n - skip;
        const DWORD one = std::min(keep, size - start);
        std::memcpy(ring_.data() + start, data + skip, one);
        std::memcpy(ring_.data(), data + skip + one, keep - one);
        for (const auto& [offset, event] : notifies_)
            if (n >= size || (std::uint64_t(offset) + size - position_) % size < n)
                SetEvent(event);
        position_ = static_cast<DWORD>((std::uint64_t(position_) + n) % size);
        // Without looping the position can return to 0 only by reaching the end exactly, because
        // AcceptableLocked cut the write there. The source is not paused here; its later bytes are
        // turned away until the next Start.
        if (!looping_ && position_ == 0)
            capturing_ = false; // a capture without looping ends at the buffer's end
    }

    // Continues from the current position, which neither Start nor Stop resets. Calling it during
    // a capture can switch looping on or off.
    HRESULT Start(DWORD flags)
    {
        // Held across both steps. Otherwise a Start and a Stop on two threads could interleave and
        // leave the capture marked as running with its device paused.
        std::lock_guard<std::mutex> control(control_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            capturing_ = true;
            looping_ = (flags & DSCBSTART_LOOPING) != 0;
        }
        // The flags are set before the device runs, so its first callback already finds the
        // capture started and its bytes are kept.
        PauseSource(false);
        return DS_OK;
    }
    HRESULT Stop()
    {
        std::lock_guard<std::mutex> control(control_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Cleared before the pause, so bytes that still arrive in between are dropped.
            capturing_ = false;
        }
        PauseSource(true);
        return DS_OK;
    }
    DWORD StatusLocked() const
    {
        // Looping is reported only together with capturing, although looping_ keeps its last value
        // after a stop.
        return capturing_ ? (DSCBSTATUS_CAPTURING | (looping_ ? DSCBSTATUS_LOOPING : 0)) : 0;
    }
    DWORD PositionLocked() const { return position_; }
    std::vector<DWORD> NotificationOffsetsLocked() const
    {
        std::vector<DWORD> offsets;
        for (const auto& n : notifies_)
            offsets.push_back(n.first);
        return offsets;
    }
    bool IsLockedLocked() const { return locked_; }

    // Replaces the whole set or, on an error, leaves the old one in place. A count of zero removes
    // the notifications. The set cannot change during a capture.
    HRESULT SetNotifications(DWORD count, const DSBPOSITIONNOTIFY* positions)
    {
        if (count > 0 && positions == nullptr)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(mutex_);
        if (capturing_)
            return DSERR_INVALIDCALL;
        // Checks the complete list before any handle is duplicated, so a bad entry leaves nothing
        // to undo.
        for (DWORD i = 0; i < count; ++i)
            if (positions[i].dwOffset >= Size() || AsWaitable(positions[i].hEventNotify) == nullptr)
                return DSERR_INVALIDPARAM;
        std::vector<std::pair<DWORD, HANDLE>> fresh;
        try {
            // Reserving first means the emplace_back calls below need no allocation, so running
            // out of memory cannot strand handles already duplicated.
            fresh.reserve(count);
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        for (DWORD i = 0; i < count; ++i)
            fresh.emplace_back(positions[i].dwOffset, DuplicateKernelHandle(positions[i].hEventNotify));
        // After the swap, fresh holds the previous set, whose handles are closed next.
        fresh.swap(notifies_);
        for (auto& n : fresh)
            CloseHandle(n.second);
        return DS_OK;
    }

    // Hands out copies of the ring's bytes, not the ring itself. The source can go on writing
    // while the caller reads a steady picture, and anything the caller writes there never reaches
    // the ring. Only one region can be locked at a time.
    HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second, DWORD* secondBytes,
                 DWORD flags)
    {
        if (first == nullptr || firstBytes == nullptr)
            return DSERR_INVALIDPARAM;
        *first = nullptr;
        *firstBytes = 0;
        if (second)
            *second = nullptr;
        if (secondBytes)
            *secondBytes = 0;
        const DWORD size = Size();
        // Replaces the length but not the offset: in a ring of 1000 bytes, offset 900 gives a
        // first part of 100 and a second of 900.
        if (flags & DSCBLOCK_ENTIREBUFFER)
            bytes = size;
        if (offset >= size || bytes == 0 || bytes > size)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(mutex_);
        if (locked_)
            return DSERR_INVALIDCALL;
        // In a ring of 1000, offset 900 and 300 bytes split into 100 up to the end and 200 from
        // the start. A caller that passes no second pointer or count gets only the first part.
        const DWORD one = std::min(bytes, size - offset);
        const DWORD two = second && secondBytes ? bytes - one : 0;
        try {
            staging_.assign(ring_.begin() + offset, ring_.begin() + offset + one);
            stagingWrap_.assign(ring_.begin(), ring_.begin() + two);
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        // Set after both copies exist, so a failed allocation leaves the buffer unlocked.
        locked_ = true;
        *first = staging_.data();
        *firstBytes = one;
        if (two) {
            *second = stagingWrap_.data();
            *secondBytes = two;
        }
        return DS_OK;
    }
    HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The pointer must be the one Lock returned. The count may be smaller than what was
        // locked, but not larger.
        if (!locked_ || first != staging_.data() || firstBytes > staging_.size())
            return DSERR_INVALIDPARAM;
        // A null second pointer is accepted even when the locked region wrapped.
        if (second != nullptr && (second != stagingWrap_.data() || secondBytes > stagingWrap_.size()))
            return DSERR_INVALIDPARAM;
        locked_ = false;
        // The copies are emptied here, so the caller must not use the locked pointers after this
        // call.
        staging_ = {};
        stagingWrap_ = {};
        return DS_OK;
    }

private:
    // Runs on SDL's audio thread. Bytes beyond what AcceptableLocked allows are dropped, and a
    // negative length is raised to 0 before the unsigned cast would make it huge.
    static void SdlCallback(void* self, Uint8* stream, int length)
    {
        auto* core = static_cast<CaptureCore*>(self);
        std::lock_guard<std::mutex> lock(core->mutex_);
        const DWORD n = core->AcceptableLocked(static_cast<DWORD>(std::max(length, 0)));
        core->WriteLocked(stream, n);
    }
    // Outside the mutex: SDL waits for a callback in progress, and the callback takes the mutex.
    void PauseSource(bool pause)
    {
        if (device_ != 0)
            SDL_PauseAudioDevice(device_, pause ? 1 : 0);
    }
    // Closes the device before releasing the audio subsystem it depends on. It does nothing
    // harmful when no device was opened, as with a virtual source.
    void CloseSource()
    {
        if (device_ != 0)
            SDL_CloseAudioDevice(device_); // returns once the callback has left
        device_ = 0;
        audio_.reset();
    }

    const WAVEFORMATEX format_;
    std::mutex mutex_;
    std::mutex control_; // orders starts and stops with the source's pausing
    std::vector<std::uint8_t> ring_;
    // Where the next captured byte goes; it stays below the ring's size.
    DWORD position_ = 0;
    bool capturing_ = false;
    bool looping_ = false;
    std::vector<std::pair<DWORD, HANDLE>> notifies_; // own handles to the events
    bool locked_ = false;
    std::vector<std::uint8_t> staging_;
    std::vector<std::uint8_t> stagingWrap_;
    std::shared_ptr<VirtualCaptureState> script_;
    std::unique_ptr<SdlAudioReference> audio_;
    SDL_AudioDeviceID device_ = 0;
};

namespace {

// Sets notifications on a buffer's core. It shares ownership of the core, so it still works after
// the buffer object has been released.
class CaptureNotify final : public Counted<IDirectSoundNotify8> {
public:
    explicit CaptureNotify(std::shared_ptr<CaptureCore> core) : core_(std::move(core)) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (!(iid == IID_IDirectSoundNotify8))
            return DSERR_NOINTERFACE;
        AddRef();
        *out = static_cast<IDirectSoundNotify8*>(this);
        return DS_OK;
    }
    HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) override
    {
        if (HRESULT hr = core_->Check("SetNotificationPositions"); FAILED(hr))
            return hr;
        return core_->SetNotifications(count, positions);
    }

private:
    std::shared_ptr<CaptureCore> core_;
};

// The program's view of one capture buffer. Its methods first ask the script whether to fail and
// then forward to the core, so a scripted failure leaves the core untouched.
class CaptureBuffer final : public Counted<IDirectSoundCaptureBuffer> {
public:
    explicit CaptureBuffer(std::shared_ptr<CaptureCore> core) : core_(std::move(core)) {}

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (HRESULT hr = core_->Check("QueryInterface"); FAILED(hr))
            return hr;
        if (!(iid == IID_IDirectSoundNotify8))
            return DSERR_NOINTERFACE;
        // Each query creates a separate object, but they share one core, so positions set through
        // one replace those set through another.
        try {
            *out = static_cast<IDirectSoundNotify8*>(new CaptureNotify(core_));
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        return DS_OK;
    }
    HRESULT GetCurrentPosition(DWORD* capture, DWORD* read) override
    {
        if (HRESULT hr = core_->Check("GetCurrentPosition"); FAILED(hr))
            return hr;
        // Either pointer may be null, but not both. The two positions are reported as equal,
        // because a byte can be read as soon as it is in the ring.
        if (capture == nullptr && read == nullptr)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(core_->Mutex());
        const DWORD p = core_->PositionLocked();
        if (capture)
            *capture = p;
        if (read)
            *read = p;
        return DS_OK;
    }
    HRESULT GetStatus(DWORD* status) override
    {
        if (HRESULT hr = core_->Check("GetStatus"); FAILED(hr))
            return hr;
        if (status == nullptr)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(core_->Mutex());
        *status = core_->StatusLocked();
        return DS_OK;
    }
    HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second, DWORD* secondBytes,
                 DWORD flags) override
    {
        if (HRESULT hr = core_->Check("Lock"); FAILED(hr))
            return hr;
        return core_->Lock(offset, bytes, first, firstBytes, second, secondBytes, flags);
    }
    HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) override
    {
        if (HRESULT hr = core_->Check("Unlock"); FAILED(hr))
            return hr;
        return core_->Unlock(first, firstBytes, second, secondBytes);
    }
    HRESULT Start(DWORD flags) override
    {
        if (HRESULT hr = core_->Check("Start"); FAILED(hr))
            return hr;
        return core_->Start(flags);
    }
    HRESULT Stop() override
    {
        if (HRESULT hr = core_->Check("Stop"); FAILED(hr))
            return hr;
        return core_->Stop();
    }

private:
    std::shared_ptr<CaptureCore> core_;
};

// Accepts mono or stereo PCM of 8 or 16 bits at 8000 to 48000 Hz, with a block size that matches:
// 16-bit stereo needs 2 * 16 / 8 = 4.
bool ValidCapturePcm(const WAVEFORMATEX& f)
{
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= 8000 &&
           f.nSamplesPerSec <= 48000 && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

// A null state means buffers record through SDL; otherwise the virtual device feeds them. The
// choice is fixed when the device is created.
class CaptureDevice final : public Counted<IDirectSoundCapture8> {
public:
    explicit CaptureDevice(std::shared_ptr<VirtualCaptureState> state) : state_(std::move(state)) {}

    HRESULT CreateCaptureBuffer(const DSCBUFFERDESC* desc, IDirectSoundCaptureBuffer** buffer, void* outer) override
    {
        if (buffer == nullptr)
            return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (state_)
            if (HRESULT hr = state_->script.Check("CreateCaptureBuffer"); FAILED(hr))
                return hr;
        if (outer != nullptr)
            return DSERR_NOAGGREGATION;
        if (desc == nullptr || desc->dwSize != sizeof(DSCBUFFERDESC) || desc->lpwfxFormat == nullptr ||
            desc->dwFXCount != 0)
            return DSERR_INVALIDPARAM;
        WAVEFORMATEX format;
        // Works on a copy, so the corrections below do not touch the caller's structure.
        std::memcpy(&format, desc->lpwfxFormat, sizeof format);
        if (!ValidCapturePcm(format))
            return DSERR_BADFORMAT;
        // Recomputed from the checked fields in place of the caller's value; 44100 Hz with 4-byte
        // blocks gives 176400.
        format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
        format.cbSize = 0;
        // The ring must hold at least one sample block and a whole number of them, so wrapping
        // never splits a block.
        if (desc->dwBufferBytes < format.nBlockAlign || desc->dwBufferBytes > DSBSIZE_MAX ||
            desc->dwBufferBytes % format.nBlockAlign != 0)
            return DSERR_INVALIDPARAM;
        try {
            auto core = std::make_shared<CaptureCore>(format, desc->dwBufferBytes, state_);
            if (state_) {
                std::lock_guard<std::mutex> lock(state_->mutex);
                // The newest buffer becomes the one the virtual device feeds; an earlier buffer
                // stays usable but receives no more bytes.
                state_->live = core;
            } else if (!core->OpenSdlSource()) {
                return DSERR_NODRIVER;
            }
            *buffer = new CaptureBuffer(std::move(core));
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        return DS_OK;
    }

private:
    std::shared_ptr<VirtualCaptureState> state_;
};

} // namespace

// ---- VirtualCaptureDevice ----

namespace {

// What `read` answers of the newest live buffer, under its lock; `none` when none lives.
template <class T, class Read>
T ReadLive(VirtualCaptureState& state, T none, Read read)
{
    std::lock_guard<std::mutex> lock(state.mutex);
    // The strong pointer keeps the core alive during the read. It is declared before coreLock, so
    // the core's mutex is released before the core can be destroyed.
    const std::shared_ptr<CaptureCore> core = state.live.lock();
    if (!core)
        return none;
    std::lock_guard<std::mutex> coreLock(core->Mutex());
    return read(*core);
}

} // namespace

VirtualCaptureDevice::VirtualCaptureDevice() : state_(std::make_shared<VirtualCaptureState>())
{
    std::lock_guard<std::mutex> lock(InstallMutex());
    // A device constructed later takes the place of an earlier one.
    Installed() = state_;
}

VirtualCaptureDevice::~VirtualCaptureDevice()
{
    std::lock_guard<std::mutex> lock(InstallMutex());
    // Uninstalls only its own state, so destroying an older device leaves a newer one in place.
    if (Installed() == state_)
        Installed().reset();
}

void VirtualCaptureDevice::Fail(const std::string& name, HRESULT hr, int skip, int times)
{
    state_->script.Fail(name, hr, skip, times);
}

int VirtualCaptureDevice::Count(const std::string& name) const { return state_->script.Count(name); }

// Mixes in the higher index bits so that the pattern does not simply repeat every 256 bytes: index
// 0 gives 0, 256 gives 7 and 65536 gives 13.
std::uint8_t VirtualCaptureDevice::PatternByte(std::uint64_t index)
{
    return static_cast<std::uint8_t>(index ^ ((index >> 8) * 7) ^ ((index >> 16) * 13));
}

// Feeds pattern bytes to the newest buffer and returns how many it took: 0 when no buffer lives or
// it is stopped, and fewer than asked when a capture without looping reaches its end.
// Notifications fire on the calling thread.
DWORD VirtualCaptureDevice::Produce(DWORD bytes)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    const std::shared_ptr<CaptureCore> core = state_->live.lock();
    if (!core)
        return 0;
    std::lock_guard<std::mutex> coreLock(core->Mutex());
    const DWORD n = core->AcceptableLocked(bytes);
    std::vector<std::uint8_t> data(n);
    for (DWORD i = 0; i < n; ++i)
        data[i] = PatternByte(state_->recorded + i);
    core->WriteLocked(data.data(), n);
    // Advances by the accepted bytes only, so refused ones leave no gap in the pattern.
    state_->recorded += n;
    return n;
}

std::uint64_t VirtualCaptureDevice::Recorded() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->recorded;
}

bool VirtualCaptureDevice::HasBuffer() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    // The core also counts as live while only a notification object still holds it.
    return !state_->live.expired();
}

bool VirtualCaptureDevice::IsLocked() const
{
    return ReadLive(*state_, false, [](const CaptureCore& core) { return core.IsLockedLocked(); });
}

// Returns 0 without a live buffer too; HasBuffer tells the two cases apart.
DWORD VirtualCaptureDevice::ReadPosition() const
{
    return ReadLive(*state_, DWORD{0}, [](const CaptureCore& core) { return core.PositionLocked(); });
}

std::vector<DWORD> VirtualCaptureDevice::NotificationOffsets() const
{
    return ReadLive(*state_, std::vector<DWORD>{},
                    [](const CaptureCore& core) { return core.NotificationOffsetsLocked(); });
}

} // namespace platform::sound

HRESULT DirectSoundCaptureCreate8(const GUID* device, IDirectSoundCapture8** out, void* outer)
{
    using namespace platform::sound;
    if (out == nullptr)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer != nullptr)
        return DSERR_NOAGGREGATION;
    if (device != nullptr)
        return DSERR_NODRIVER; // only the default device exists
    std::shared_ptr<VirtualCaptureState> state = InstalledCaptureState();
    if (state) {
        if (HRESULT hr = state->script.Check("DirectSoundCaptureCreate8"); FAILED(hr))
            return hr;
    } else if (!SdlCanRecord()) {
        // The probe closes its device again; recording opens it anew when a buffer is created,
        // which can still fail.
        return DSERR_NODRIVER;
    }
    try {
        *out = new CaptureDevice(std::move(state));
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    return DS_OK;
}
