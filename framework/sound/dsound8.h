#pragma once
// The sound device: the one DirectSound 8 device of the program, started and ended by the
// start-up step "DSound8Initializer". It opens sound files by name through a replaceable
// resource provider, creates secondary buffers, and keeps framework threads alive until it
// ends.
#include <cstdint>
#include <map>
#include <string>

#include "framework/core/locked_ref_object.h"
#include "framework/core/ref_object.h"
#include "framework/core/thread.h"
#include "framework/io/mount_list.h"
#include "framework/io/stream.h"
#include "platform/sound/dsound.h"
#include "platform/win32/win_types.h"

namespace bren {

class CInitializer;
class CSound8;

class CDSound8 {
public:
    // The program's device, made on first use and destroyed at process exit.
    static CDSound8& GetInstance();

    CDSound8();
    // Logs "CDSound8::Terminate is not called" when still initialized, then only releases.
    ~CDSound8();
    CDSound8(const CDSound8&) = delete;
    CDSound8& operator=(const CDSound8&) = delete;

    // Exceptions inside are logged under their kind's title; the device is then terminated and
    // the answer is false.
    bool Initialize(HWND window, DWORD bufferFlags);
    bool IsInitialized() const { return initialized_; }
    // Threads first (stopped and awaited as they go), then the primary buffer, then the device.
    void Terminate();
    // False (and the format record back at PCM stereo 22050 Hz 8 bits, no primary buffer)
    // when the output refuses the format.
    bool SelectPrimarySoundBufferFormat(const WAVEFORMATEX& format);

    bool SetResourceProvider(const ProviderRef& provider);
    const ProviderRef& GetResourceProvider() const { return provider_; }
    // False for an empty handle or an id already registered.
    bool AddThread(const locked_ref_object<CThread>& thread);
    void ClearThreads();
    std::size_t GetThreadCount() const { return threads_.size(); }

    // The provider's stream, else the file at that path (relative paths from the installation
    // folder); empty when neither opens.
    StreamRef OpenSoundFile(const std::string& name);
    // A buffer with one reference for the caller, or null. The device's flags are added.
    IDirectSoundBuffer8* CreateSoundBuffer(const WAVEFORMATEX* format, DWORD size, DWORD flags);
    static bool CopySoundBufferFromMemory(IDirectSoundBuffer8* buffer, const void* source, DWORD length);
    static bool CopySoundBufferFromFile(IDirectSoundBuffer8* buffer, CStream& stream, DWORD length);

    // The one way a file becomes a playable sound: a null sound for a missing or unknown file
    // (or before start-up), a stream for a file with an intro part or at least `threshold` bytes
    // of samples, else a static sound. Never empty; exceptions are logged with
    // "Failed LoadSound:" and the name, and give a null sound.
    locked_ref_object<CSound8> LoadSound(const std::string& name, bool withIntro, DWORD threshold);

    const WAVEFORMATEX& GetPrimaryFormat() const { return primaryFormat_; }
    DWORD GetBufferFlags() const { return bufferFlags_; }
    bool HasPrimaryBuffer() const { return !primary_.empty(); }

private:
    ref_object<IDirectSound8> device_;
    ref_object<IDirectSoundBuffer> primary_;
    DWORD bufferFlags_ = 0;
    bool initialized_ = false;
    WAVEFORMATEX primaryFormat_;
    ProviderRef provider_;
    std::map<DWORD, locked_ref_object<CThread>> threads_;
};

// The start-up step "DSound8Initializer": Initialize, confirmed by IsInitialized; Terminate at
// the end when it started.
ref_object<CInitializer> DSound8Initializer(HWND window, DWORD bufferFlags);

} // namespace bren
