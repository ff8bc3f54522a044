/*
 * Owns the process-wide DirectSound device, its primary buffer and a table of registered threads,
 * and turns sound files into playable objects. Initialize creates the device; without one,
 * CreateSoundBuffer answers null. Terminate undoes this in reverse, threads first and the device
 * last. LoadSound chooses a streamed, static or silent sound by the file's kind, intro and size,
 * and the copy methods fill a buffer through one shared lock helper. The start-up step at the end
 * wraps Initialize, Terminate and the ready check for the application's initializer.
 */
#include "framework/sound/dsound8.h"

#include <cstring>

#include "framework/app/initializer.h"
#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/core/text.h"
#include "framework/io/file_stream.h"
#include "framework/sound/pcm_format.h"
#include "framework/sound/sound.h"
#include "framework/sound/sound_file_info.h"
#include "framework/sound/static_sound.h"
#include "framework/sound/stream_sound.h"

namespace bren {

namespace {

// The starting value of primaryFormat_, and what it returns to when no format could be set.
WAVEFORMATEX DefaultPrimaryFormat() { return MakePcmFormat(2, 22050, 8); }

// Framework paths that start at a root: "\dir", "/dir" or a drive "C:".
bool IsRootedPath(const std::string& path)
{
    if (path.empty())
        return false;
    // Only the second character is tested for the colon, so "C:a.ogg" counts as rooted as well,
    // while "bgm/a.ogg" does not.
    return path[0] == '\\' || path[0] == '/' || (path.size() >= 2 && path[1] == ':');
}

} // namespace

CDSound8& CDSound8::GetInstance()
{
    static CDSound8 device;
    return device;
}

CDSound8::CDSound8() : primaryFormat_(DefaultPrimaryFormat())
{
    // A provider exists from the start, so sounds can be looked up before SetResourceProvider is
    // called.
    provider_ = ProviderRef(new CFolderProvider('\\'));
}

CDSound8::~CDSound8()
{
    // The instance is a static that dies at process exit, so a device still initialized here means
    // the host skipped Terminate. The handles are then released in the same order as there.
    if (initialized_)
        WriteLog("CDSound8::Terminate is not called", std::string());
    threads_.clear();
    provider_.release();
    primary_.release();
    device_.release();
}

bool CDSound8::Initialize(HWND window, DWORD bufferFlags)
{
    try {
        bufferFlags_ = bufferFlags;
        IDirectSound8* device = nullptr;
        const HRESULT created = DirectSoundCreate8(nullptr, &device, nullptr);
        if (SUCCEEDED(created))
            device_.reset_interface(device);
        if (device_.empty())
            throw Common::CException(FormatString("Failed DirectSoundCreate8:%#010x", static_cast<unsigned>(created)));
        // The output says once when it had to fall back (no audio device: sounds play silently).
        const std::string notice = device_->TakeOutputNotice();
        if (!notice.empty())
            WriteLog(notice, std::string());

        auto normalLevel = [&] {
            const HRESULT hr = device_->SetCooperativeLevel(window, DSSCL_NORMAL);
            if (FAILED(hr))
                throw Common::CException(
                    FormatString("Failed SetCooperativeLevel:%#010x", static_cast<unsigned>(hr)));
        };
        // DirectSound lets the primary buffer's format be set only from the priority level up, so
        // that level is tried first. If the level or the format is refused, the device drops to
        // the normal level and start-up still succeeds; only a refused normal level throws.
        const HRESULT priority = device_->SetCooperativeLevel(window, DSSCL_PRIORITY);
        if (FAILED(priority)) {
            GetLogStream() << FormatString("dxerr:%#010x", static_cast<unsigned>(priority)) << '\n' << std::flush;
            normalLevel();
        } else if (!SelectPrimarySoundBufferFormat(primaryFormat_)) {
            GetLogStream() << "Failed SelectPrimarySoundBufferFormat" << '\n' << std::flush;
            normalLevel();
        }
        initialized_ = true;
        return true;
    } catch (...) {
        LogCaughtException();
    }
    initialized_ = false;
    // Releases whatever was created before the failure, and empties the thread table too.
    Terminate();
    return false;
}

void CDSound8::Terminate()
{
    // Threads go while the device and the primary buffer still exist.
    ClearThreads();
    initialized_ = false;
    primary_.release();
    device_.release();
}

bool CDSound8::SelectPrimarySoundBufferFormat(const WAVEFORMATEX& format)
{
    const WAVEFORMATEX wanted = format;
    // The primary buffer is made once and kept for later format changes. Without a device this is
    // skipped and the call ends in the reset below.
    if (primary_.empty() && !device_.empty()) {
        // The zeroed size and null format are required: DirectSound refuses a primary buffer
        // description that sets either.
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME;
        IDirectSoundBuffer* buffer = nullptr;
        if (SUCCEEDED(device_->CreateSoundBuffer(&desc, &buffer, nullptr)) && buffer)
            primary_.reset_interface(buffer);
    }
    if (!primary_.empty() && SUCCEEDED(primary_->SetFormat(&wanted))) {
        // The device may settle on a format near the wanted one, so the one really in force is
        // read back and stored.
        WAVEFORMATEX got{};
        if (SUCCEEDED(primary_->GetFormat(&got, sizeof got, nullptr))) {
            primaryFormat_ = got;
            return true;
        }
    }
    // On failure the buffer is dropped as well, so the next call creates a new one.
    primaryFormat_ = DefaultPrimaryFormat();
    primary_.release();
    return false;
}

bool CDSound8::SetResourceProvider(const ProviderRef& provider)
{
    // An empty provider is refused and the current one stays in use.
    if (provider.empty())
        return false;
    provider_ = provider;
    return true;
}

bool CDSound8::AddThread(const locked_ref_object<CThread>& thread)
{
    locked_ref_object<CThread> copy(thread);
    CThread* t = copy.get();
    if (t == nullptr)
        return false;
    const DWORD id = t->GetThreadId();
    // The thread id is the key, so a second registration under the same id is refused and the
    // first entry stays.
    if (threads_.count(id) != 0)
        return false;
    threads_.emplace(id, copy);
    return true;
}

void CDSound8::ClearThreads()
{
    // Taken out first: a thread's destructor may run code that looks at the registry.
    std::map<DWORD, locked_ref_object<CThread>> threads;
    threads.swap(threads_);
    threads.clear();
}

StreamRef CDSound8::OpenSoundFile(const std::string& name)
{
    // The provider comes first, and a file on disk is tried only when it has nothing under that
    // name.
    if (!provider_.empty()) {
        StreamRef stream = provider_->Open(name);
        if (!stream.empty())
            return stream;
    }
    // Never the current folder: a bare name belongs to the installation.
    const std::string path = IsRootedPath(name) ? name : GetModuleDirectory() + name;
    return OpenFileForReading(path);
}

IDirectSoundBuffer8* CDSound8::CreateSoundBuffer(const WAVEFORMATEX* format, DWORD size, DWORD flags)
{
    if (device_.empty())
        return nullptr;
    // DirectSound's description takes a non-const format pointer, so it gets a local copy instead
    // of the caller's structure.
    WAVEFORMATEX copy{};
    if (format)
        std::memcpy(&copy, format, sizeof copy);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // The flags given to Initialize are added to those of each buffer made here.
    desc.dwFlags = flags | bufferFlags_;
    desc.dwBufferBytes = size;
    desc.dwReserved = 0;
    desc.lpwfxFormat = format ? &copy : nullptr;
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(device_->CreateSoundBuffer(&desc, &buffer, nullptr)) || buffer == nullptr)
        return nullptr;
    void* buffer8 = nullptr;
    const HRESULT hr = buffer->QueryInterface(IID_IDirectSoundBuffer8, &buffer8);
    // QueryInterface took its own reference, so the first one is dropped either way; on failure
    // this frees the buffer. On success the caller owns the returned reference and must release
    // it.
    buffer->Release();
    return SUCCEEDED(hr) ? static_cast<IDirectSoundBuffer8*>(buffer8) : nullptr;
}

namespace {

// Locks the first `length` bytes, lets `fill` write them, unlocks and rewinds.
template <class Fill>
bool CopyIntoBuffer(IDirectSoundBuffer8* buffer, DWORD length, Fill&& fill)
{
    void* region = nullptr;
    DWORD regionBytes = 0;
    if (FAILED(buffer->Lock(0, length, &region, &regionBytes, nullptr, nullptr, 0)) || region == nullptr)
        return false;
    // No second region is asked for, so a region shorter than length means the data does not fit
    // in one piece. It is unlocked with 0 bytes written and refused.
    if (regionBytes != length) {
        buffer->Unlock(region, 0, nullptr, 0);
        return false;
    }
    // The region starts as a copy of the buffer (silence when new), so a short read keeps
    // what it got followed by silence.
    const bool filled = fill(region);
    // Unlock stands first in the condition so that it runs even when the fill failed; testing
    // filled first would leave the buffer locked.
    if (FAILED(buffer->Unlock(region, length, nullptr, 0)) || !filled)
        return false;
    return SUCCEEDED(buffer->SetCurrentPosition(0));
}

} // namespace

bool CDSound8::CopySoundBufferFromMemory(IDirectSoundBuffer8* buffer, const void* source, DWORD length)
{
    if (buffer == nullptr || source == nullptr || length == 0)
        return false;
    return CopyIntoBuffer(buffer, length, [&](void* region) {
        std::memcpy(region, source, length);
        return true;
    });
}

bool CDSound8::CopySoundBufferFromFile(IDirectSoundBuffer8* buffer, CStream& stream, DWORD length)
{
    if (buffer == nullptr || length == 0)
        return false;
    // Reads from the stream's current position, so the caller must already have placed it at the
    // sample data.
    return CopyIntoBuffer(buffer, length, [&](void* region) { return stream.Read(region, length); });
}

locked_ref_object<CSound8> CDSound8::LoadSound(const std::string& name, bool withIntro, DWORD threshold)
{
    try {
        CSoundFileInfo info(name, withIntro);
        if (info.kind == SoundFileKind::Wave || info.kind == SoundFileKind::Ogg) {
            // An intro forces streaming whatever the size. Otherwise the threshold itself already
            // streams: with 1000, a file of 999 data bytes is static and one of 1000 is streamed.
            if (!info.intro.empty() || info.dataBytes >= threshold)
                return locked_ref_object<CSound8>(new CStreamSound8(info));
            return locked_ref_object<CSound8>(new CStaticSound8(info));
        }
        // A file of another kind gives a silent sound without a log entry; only a thrown error is
        // logged.
        return locked_ref_object<CSound8>(new CNullSound8());
    } catch (...) {
        LogCaughtException();
    }
    // Writing the log may throw too; that is swallowed so the caller still gets the silent sound.
    try {
        GetLogStream() << "Failed LoadSound:" << name << '\n' << std::flush;
    } catch (...) {
    }
    return locked_ref_object<CSound8>(new CNullSound8());
}

namespace {

// Keeps the window and flags until the start action passes them to Initialize.
class CSoundStartup {
public:
    CSoundStartup(HWND window, DWORD flags) : window_(window), flags_(flags) {}
    bool Start() { return CDSound8::GetInstance().Initialize(window_, flags_); }
    bool End()
    {
        CDSound8::GetInstance().Terminate();
        // Terminate reports nothing, so the end action always answers success.
        return true;
    }
    bool Ready() { return CDSound8::GetInstance().IsInitialized(); }

private:
    HWND window_;
    DWORD flags_;
};

} // namespace

ref_object<CInitializer> DSound8Initializer(HWND window, DWORD bufferFlags)
{
    // The delegates point at the step's state, which lives as long as the last step made.
    static ref_object<CSoundStartup> holder;
    holder = ref_object<CSoundStartup>(new CSoundStartup(window, bufferFlags));
    CSoundStartup* s = holder.operator->();
    return ref_object<CInitializer>(new CInitializer(false, "DSound8Initializer",
        ref_object<CInitializer::Action>(make_result_delegate(s, &CSoundStartup::Start)),
        ref_object<CInitializer::Action>(make_result_delegate(s, &CSoundStartup::End)),
        ref_object<CInitializer::Action>(make_result_delegate(s, &CSoundStartup::Ready))));
}

} // namespace bren
