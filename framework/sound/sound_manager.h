#pragma once
// The sound device, its start-up step, the event thread, the sound manager and the effect bank.
// Until the sound layer exists these accept every call and play nothing; the volume
// conversion is final.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/io/mount_list.h"
#include "platform/window.h"

namespace bren {

class CInitializer;

// Volume 0.0..1.0 to attenuation in hundredths of a decibel (-10000 silent .. 0 full).
std::int32_t VolumeToAttenuation(float volume);

class CSoundEventThread {
public:
    explicit CSoundEventThread(std::int32_t period) : period_(period) {}
    bool Start(std::uint32_t, std::uint32_t) { return started_ = true; }
    bool IsStarted() const { return started_; }

private:
    std::int32_t period_;
    bool started_ = false;
};

class CDSound8 {
public:
    static CDSound8& GetInstance();
    bool Initialize(HWND window, std::uint32_t value);
    bool Terminate();
    bool IsInitialized() const { return initialized_; }
    bool SetResourceProvider(const ProviderRef& provider);
    bool RegisterEventThread(const ref_object<CSoundEventThread>& thread);
    const ProviderRef& GetResourceProvider() const { return provider_; }

private:
    bool initialized_ = false;
    ProviderRef provider_;
    ref_object<CSoundEventThread> eventThread_;
};

// The start-up step "DSound8Initializer".
ref_object<CInitializer> DSound8Initializer(HWND window, std::uint32_t value);

class CSoundBank {
public:
    CSoundBank(const std::string& table, const std::string& folder, std::int32_t a, std::int32_t b, std::int32_t c,
               std::uint32_t bufferFlags);
    void SetVolume(std::int32_t attenuation) { volume_ = attenuation; }
    std::int32_t GetVolume() const { return volume_; }
    const std::string& GetTable() const { return table_; }

private:
    std::string table_;
    std::int32_t volume_ = 0;
};

class CSoundManager {
public:
    CSoundManager(std::int32_t bgmVolume, std::int32_t voiceVolume, std::int32_t seVolume, std::uint32_t frameRate,
                  std::int32_t flag);
    void Step() { ++steps_; }
    void SetBgmVolume(std::int32_t attenuation) { bgmVolume_ = attenuation; }
    void SetVoiceVolume(std::int32_t attenuation) { voiceVolume_ = attenuation; }
    void SetSeVolume(std::int32_t attenuation);
    void SetEffectBank(const ref_object<CSoundBank>& bank);
    std::int32_t PlaySe(std::int32_t id);
    void ClearSecondMusicList() {}

    std::int32_t GetBgmVolume() const { return bgmVolume_; }
    std::int32_t GetVoiceVolume() const { return voiceVolume_; }
    std::int32_t GetSeVolume() const { return seVolume_; }
    std::uint32_t GetStepCount() const { return steps_; }
    std::uint32_t GetPlayCount() const { return plays_; }
    const ref_object<CSoundBank>& GetEffectBank() const { return bank_; }

private:
    std::int32_t bgmVolume_, voiceVolume_, seVolume_;
    std::uint32_t steps_ = 0;
    std::uint32_t plays_ = 0;
    ref_object<CSoundBank> bank_;
};

} // namespace bren
