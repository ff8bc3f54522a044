#pragma once
// The sound manager and the effect bank, and with them the sound device, its start-up step
// and the event thread that the game's sound set-up uses.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/sound/dsound8.h"
#include "framework/sound/pcm_format.h"
#include "framework/sound/sound_event_thread.h"

namespace bren {

// Stand-in: keeps the table name and volume and loads nothing; the sound bank replaces it.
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

// Stand-in: counts steps and plays; the sound manager with its channels replaces it.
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
