#include "platform/sound/dsound.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/sound/counted.h"
#include "platform/sound/mixer.h"
#include "platform/sound/output.h"
#include "platform/win32/sync.h"

namespace platform::sound {

namespace {

// What a device and its buffers share: the mixer, the cooperative level and, on the virtual
// device, the call script.
struct DeviceCore {
    std::shared_ptr<Mixer> mixer = std::make_shared<Mixer>();
    std::shared_ptr<VirtualState> script;
    std::atomic<DWORD> level{0};
    WAVEFORMATEX primaryFormat{WAVE_FORMAT_PCM, 2, 22050, 44100, 2, 8, 0};
    std::mutex formatMutex;

    HRESULT Check(const char* name) const { return script ? script->script.Check(name) : S_OK; }
};

bool ValidPcm(const WAVEFORMATEX& f, DWORD minRate, DWORD maxRate)
{
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= minRate &&
           f.nSamplesPerSec <= maxRate && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

class BufferBase : public Counted<IDirectSoundBuffer8> {
public:
    BufferBase(std::shared_ptr<DeviceCore> core, DWORD flags) : core_(std::move(core)), flags_(flags) {}

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (HRESULT hr = core_->Check("QueryInterface"); FAILED(hr))
            return hr;
        if (iid == IID_IDirectSoundNotify8)
            return QueryNotify(out);
        if (!(iid == IID_IDirectSoundBuffer8) && !(iid == IID_IDirectSoundBuffer))
            return DSERR_NOINTERFACE;
        AddRef();
        *out = static_cast<IDirectSoundBuffer8*>(this);
        return DS_OK;
    }
    // Secondary buffers with position notification answer their notify interface.
    virtual HRESULT QueryNotify(void**) { return DSERR_NOINTERFACE; }

protected:
    std::shared_ptr<DeviceCore> core_;
    DWORD flags_;
};

class PrimaryBuffer final : public BufferBase {
public:
    using BufferBase::BufferBase;

    HRESULT GetCaps(DSBCAPS* caps) override
    {
        if (caps == nullptr || caps->dwSize != sizeof(DSBCAPS))
            return DSERR_INVALIDPARAM;
        caps->dwFlags = flags_ | DSBCAPS_LOCSOFTWARE;
        caps->dwBufferBytes = 4 * 1024 * 4;
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override
    {
        if (play)
            *play = 0;
        if (write)
            *write = 0;
        return DS_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override
    {
        if (HRESULT hr = core_->Check("GetFormat"); FAILED(hr))
            return hr;
        std::lock_guard<std::mutex> lock(core_->formatMutex);
        return CopyFormat(core_->primaryFormat, format, size, written);
    }
    HRESULT GetVolume(LONG* volume) override
    {
        if (volume == nullptr)
            return DSERR_INVALIDPARAM;
        *volume = volume_.load();
        return DS_OK;
    }
    HRESULT GetPan(LONG* pan) override
    {
        if (pan == nullptr)
            return DSERR_INVALIDPARAM;
        *pan = 0;
        return DS_OK;
    }
    HRESULT GetStatus(DWORD* status) override
    {
        if (status == nullptr)
            return DSERR_INVALIDPARAM;
        *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING; // the output always runs
        return DS_OK;
    }
    HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override { return DSERR_PRIOLEVELNEEDED; }
    HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT Play(DWORD, DWORD, DWORD flags) override
    {
        return (flags & DSBPLAY_LOOPING) ? DS_OK : DSERR_INVALIDPARAM;
    }
    HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT SetFormat(const WAVEFORMATEX* format) override
    {
        if (HRESULT hr = core_->Check("SetFormat"); FAILED(hr))
            return hr;
        if (format == nullptr)
            return DSERR_INVALIDPARAM;
        if (core_->level.load() < DSSCL_PRIORITY)
            return DSERR_PRIOLEVELNEEDED;
        WAVEFORMATEX f;
        std::memcpy(&f, format, sizeof f);
        if (!ValidPcm(f, 8000, 48000))
            return DSERR_BADFORMAT;
        f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
        f.cbSize = 0;
        std::lock_guard<std::mutex> lock(core_->formatMutex);
        core_->primaryFormat = f;
        return DS_OK;
    }
    HRESULT SetVolume(LONG volume) override
    {
        if (!(flags_ & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        volume_.store(volume);
        return DS_OK;
    }
    HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT Stop() override { return DS_OK; }

    static HRESULT CopyFormat(const WAVEFORMATEX& from, WAVEFORMATEX* format, DWORD size, DWORD* written)
    {
        if (format == nullptr) {
            if (written == nullptr)
                return DSERR_INVALIDPARAM;
            *written = sizeof(WAVEFORMATEX);
            return DS_OK;
        }
        const DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
        std::memcpy(format, &from, n);
        if (written)
            *written = n;
        return DS_OK;
    }

private:
    std::atomic<LONG> volume_{0};
};

class SecondaryBuffer;

// The notify interface of one secondary buffer; it keeps the buffer alive.
class BufferNotify final : public Counted<IDirectSoundNotify8> {
public:
    explicit BufferNotify(SecondaryBuffer* buffer);
    ~BufferNotify() override;
    HRESULT QueryInterface(REFIID iid, void** out) override;
    HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) override;

private:
    SecondaryBuffer* buffer_;
};

class SecondaryBuffer final : public BufferBase {
public:
    SecondaryBuffer(std::shared_ptr<DeviceCore> core, DWORD flags, const WAVEFORMATEX& format,
                    std::shared_ptr<Voice> voice)
        : BufferBase(std::move(core), flags), format_(format), voice_(std::move(voice))
    {
        core_->mixer->Add(voice_);
    }
    ~SecondaryBuffer() override { core_->mixer->Remove(voice_.get()); }

    HRESULT GetCaps(DSBCAPS* caps) override
    {
        if (HRESULT hr = core_->Check("GetCaps"); FAILED(hr))
            return hr;
        if (caps == nullptr || caps->dwSize != sizeof(DSBCAPS))
            return DSERR_INVALIDPARAM;
        caps->dwFlags = flags_ | DSBCAPS_LOCSOFTWARE;
        caps->dwBufferBytes = Size();
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override
    {
        std::lock_guard<std::mutex> lock(core_->mixer->Lock());
        const DWORD p = voice_->PlayCursorBytes();
        if (play)
            *play = p;
        if (write)
            *write = p;
        return DS_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override
    {
        if (HRESULT hr = core_->Check("GetFormat"); FAILED(hr))
            return hr;
        return PrimaryBuffer::CopyFormat(format_, format, size, written);
    }
    HRESULT GetVolume(LONG* volume) override { return ReadControl("GetVolume", DSBCAPS_CTRLVOLUME, &Voice::volume, volume); }
    HRESULT GetPan(LONG* pan) override { return ReadControl("GetPan", DSBCAPS_CTRLPAN, &Voice::pan, pan); }
    HRESULT GetStatus(DWORD* status) override
    {
        if (HRESULT hr = core_->Check("GetStatus"); FAILED(hr))
            return hr;
        if (status == nullptr)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(core_->mixer->Lock());
        *status = voice_->playing ? (DSBSTATUS_PLAYING | (voice_->looping ? DSBSTATUS_LOOPING : 0)) : 0;
        return DS_OK;
    }
    HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second, DWORD* secondBytes,
                 DWORD flags) override
    {
        if (HRESULT hr = core_->Check("Lock"); FAILED(hr))
            return hr;
        if (first == nullptr || firstBytes == nullptr)
            return DSERR_INVALIDPARAM;
        *first = nullptr;
        *firstBytes = 0;
        if (second)
            *second = nullptr;
        if (secondBytes)
            *secondBytes = 0;
        const DWORD size = Size();
        std::lock_guard<std::mutex> lock(core_->mixer->Lock());
        if (locked_)
            return DSERR_INVALIDCALL;
        if (flags & DSBLOCK_FROMWRITECURSOR)
            offset = voice_->PlayCursorBytes();
        if (flags & DSBLOCK_ENTIREBUFFER)
            bytes = size;
        if (offset >= size || bytes == 0 || bytes > size)
            return DSERR_INVALIDPARAM;
        const DWORD one = std::min(bytes, size - offset);
        const DWORD two = second && secondBytes ? bytes - one : 0;
        try {
            staging_.assign(voice_->bytes.begin() + offset, voice_->bytes.begin() + offset + one);
            stagingWrap_.assign(voice_->bytes.begin(), voice_->bytes.begin() + two);
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        locked_ = true;
        lockOffset_ = offset;
        *first = staging_.data();
        *firstBytes = one;
        if (two) {
            *second = stagingWrap_.data();
            *secondBytes = two;
        }
        return DS_OK;
    }
    HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) override
    {
        if (HRESULT hr = core_->Check("Unlock"); FAILED(hr))
            return hr;
        std::lock_guard<std::mutex> lock(core_->mixer->Lock());
        if (!locked_ || first != staging_.data() || firstBytes > staging_.size())
            return DSERR_INVALIDPARAM;
        if (second != nullptr && (second != stagingWrap_.data() || secondBytes > stagingWrap_.size()))
            return DSERR_INVALIDPARAM;
        std::memcpy(voice_->bytes.data() + lockOffset_, staging_.data(), firstBytes);
        if (second != nullptr && secondBytes)
            std::memcpy(voice_->bytes.data(), stagingWrap_.data(), secondBytes);
        locked_ = false;
        staging_ = {};
        stagingWrap_ = {};
        return DS_OK;
    }
    HRESULT Play(DWORD, DWORD, DWORD flags) override
    {
        if (HRESULT hr = core_->Check("Play"); FAILED(hr))
            return hr;
        std::lock_guard<std::mutex> lock(core_->mixer->Lock());
        voice_->playing = true;
        voice_->looping = (flags & DSBPLAY_LOOPING) != 0;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD position) override
    {
        if (HRESULT hr = core_->Check("SetCurrentPosition"); FAILED(hr))
            return hr;
        if (position >= Size())
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(core_->mixer->Lock());
        voice_->position = static_cast<std::uint64_t>(position / voice_->blockAlign) << 32;
        return DS_OK;
    }
    HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }
    HRESULT QueryNotify(void** out) override
    {
        if (!(flags_ & DSBCAPS_CTRLPOSITIONNOTIFY))
            return DSERR_NOINTERFACE;
        try {
            *out = static_cast<IDirectSoundNotify8*>(new BufferNotify(this));
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        return DS_OK;
    }
    HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions)
    {
        if (HRESULT hr = core_->Check("SetNotificationPositions"); FAILED(hr))
            return hr;
        if (count > 0 && positions == nullptr)
            return DSERR_INVALIDPARAM;
        std::vector<NotifyPosition> list;
        for (DWORD i = 0; i < count; ++i) {
            if (positions[i].dwOffset >= Size() || positions[i].hEventNotify == nullptr ||
                platform::AsWaitable(positions[i].hEventNotify) == nullptr)
                return DSERR_INVALIDPARAM;
            list.push_back({positions[i].dwOffset, positions[i].hEventNotify});
        }
        std::lock_guard<std::mutex> lock(core_->mixer->Lock());
        if (voice_->playing)
            return DSERR_INVALIDCALL;
        voice_->SetNotify(list);
        return DS_OK;
    }
    HRESULT SetVolume(LONG volume) override
    {
        if (HRESULT hr = core_->Check("SetVolume"); FAILED(hr))
            return hr;
        if (!(flags_ & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(core_->mixer->Lock());
        voice_->SetGains(volume, voice_->pan);
        return DS_OK;
    }
    HRESULT SetPan(LONG pan) override
    {
        if (HRESULT hr = core_->Check("SetPan"); FAILED(hr))
            return hr;
        if (!(flags_ & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(core_->mixer->Lock());
        voice_->SetGains(voice_->volume, pan);
        return DS_OK;
    }
    HRESULT Stop() override
    {
        if (HRESULT hr = core_->Check("Stop"); FAILED(hr))
            return hr;
        std::lock_guard<std::mutex> lock(core_->mixer->Lock());
        voice_->playing = false;
        return DS_OK;
    }

private:
    HRESULT ReadControl(const char* call, DWORD control, LONG Voice::*field, LONG* out)
    {
        if (HRESULT hr = core_->Check(call); FAILED(hr))
            return hr;
        if (out == nullptr)
            return DSERR_INVALIDPARAM;
        if (!(flags_ & control))
            return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> lock(core_->mixer->Lock());
        *out = (*voice_).*field;
        return DS_OK;
    }

    // Fixed at creation, so read without the lock.
    DWORD Size() const { return size_; }

    const WAVEFORMATEX format_;
    std::shared_ptr<Voice> voice_;
    const DWORD size_ = static_cast<DWORD>(voice_->bytes.size());
    // The staging copies of the lock in progress (under the mixer lock).
    bool locked_ = false;
    DWORD lockOffset_ = 0;
    std::vector<std::uint8_t> staging_;
    std::vector<std::uint8_t> stagingWrap_;
};

BufferNotify::BufferNotify(SecondaryBuffer* buffer) : buffer_(buffer) { buffer_->AddRef(); }
BufferNotify::~BufferNotify() { buffer_->Release(); }

HRESULT BufferNotify::QueryInterface(REFIID iid, void** out)
{
    if (out == nullptr)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (iid == IID_IDirectSoundNotify8) {
        AddRef();
        *out = static_cast<IDirectSoundNotify8*>(this);
        return DS_OK;
    }
    return buffer_->QueryInterface(iid, out);
}

HRESULT BufferNotify::SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions)
{
    return buffer_->SetNotificationPositions(count, positions);
}

class Device final : public Counted<IDirectSound8> {
public:
    Device(std::shared_ptr<VirtualState> virtualState) : core_(std::make_shared<DeviceCore>())
    {
        core_->script = std::move(virtualState);
    }
    ~Device() override = default;

    // Opens where the sound goes: the virtual device, else SDL, else the null output.
    void OpenOutput()
    {
        if (core_->script) {
            output_ = OpenVirtualOutput(core_->script, core_->mixer);
            return;
        }
        std::string failure;
        output_ = OpenSdlOutput(core_->mixer, &failure);
        if (!output_) {
            output_ = OpenNullOutput(core_->mixer);
            notice_ = "Sound output: no audio device (" + failure + "); sounds play silently";
        }
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer) override
    {
        if (buffer == nullptr)
            return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (HRESULT hr = core_->Check("CreateSoundBuffer"); FAILED(hr))
            return hr;
        if (desc == nullptr || desc->dwSize != sizeof(DSBUFFERDESC) || outer != nullptr)
            return DSERR_INVALIDPARAM;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            if (desc->lpwfxFormat != nullptr || desc->dwBufferBytes != 0)
                return DSERR_INVALIDPARAM;
            *buffer = new PrimaryBuffer(core_, desc->dwFlags);
            return DS_OK;
        }
        if (desc->lpwfxFormat == nullptr || desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
            return DSERR_INVALIDPARAM;
        WAVEFORMATEX format;
        std::memcpy(&format, desc->lpwfxFormat, sizeof format);
        if (!ValidPcm(format, 100, 200000))
            return DSERR_BADFORMAT;
        format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
        format.cbSize = 0;
        try {
            auto voice = std::make_shared<Voice>();
            voice->Reset(format.nChannels, format.nSamplesPerSec, format.wBitsPerSample, desc->dwBufferBytes);
            *buffer = new SecondaryBuffer(core_, desc->dwFlags, format, std::move(voice));
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND, DWORD level) override
    {
        if (HRESULT hr = core_->Check("SetCooperativeLevel"); FAILED(hr))
            return hr;
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
            return DSERR_INVALIDPARAM;
        core_->level.store(level);
        return DS_OK;
    }

    std::string TakeOutputNotice() override
    {
        std::string text;
        text.swap(notice_);
        return text;
    }

private:
    std::shared_ptr<DeviceCore> core_;
    std::unique_ptr<Output> output_;
    std::string notice_;
};

} // namespace

} // namespace platform::sound

HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** out, void* outer)
{
    using namespace platform::sound;
    if (out == nullptr)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (device != nullptr || outer != nullptr)
        return DSERR_NODRIVER; // only the default device exists
    std::shared_ptr<VirtualState> state = InstalledVirtualState();
    if (state) {
        if (HRESULT hr = state->script.Check("DirectSoundCreate8"); FAILED(hr))
            return hr;
    }
    try {
        auto* d = new Device(state);
        d->OpenOutput();
        *out = d;
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    return DS_OK;
}
