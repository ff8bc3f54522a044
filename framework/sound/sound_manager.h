#pragma once
// What the game calls to play music, voices and effects: three channel volumes, the music
// players that play or were stopped recently, the effect bank and weak handles to the voice
// banks it made. Stepped once a frame: fades advance and ended players are retired.
#include <cstdint>
#include <list>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/sound/dsound8.h"
#include "framework/sound/pcm_format.h"
#include "framework/sound/sound_bank.h"
#include "framework/sound/sound_event_thread.h"
#include "framework/sound/sound_handle.h"
#include "framework/sound/sound_player.h"

namespace bren {

class CSoundManager {
public:
    // Retired players kept loaded for reuse.
    static constexpr std::size_t kStoppedKept = 5;

    // The frame rate divides every fade length into steps; music starts with the fade-in length.
    CSoundManager(std::int32_t bgmVolume, std::int32_t voiceVolume, std::int32_t seVolume, std::uint32_t frameRate,
                  std::int32_t bgmFadeIn);
    // Releases the voice bank handles, the effect bank, the stopped and then the active players.
    ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // The playing piece of that name (not restarted), else a recently stopped one from its
    // start, else a new player. Empty for an empty name.
    SoundHandle PlayBgm(const std::string& name);
    // The fade handle (empty for length 0 or an empty handle).
    SoundHandle StopBgm(const ref_object<void*>& music, std::int32_t length);
    SoundHandle StopBgmByName(const std::string& name, std::int32_t length);
    void StopAllBgm(std::int32_t length);
    bool IsBgmIdle() const { return active_.empty(); }
    void Step();
    void ClearStoppedBgm();

    void SetBgmVolume(std::int32_t volume);
    // Also drops the handles of voice banks that are gone.
    void SetVoiceVolume(std::int32_t volume);
    void SetSeVolume(std::int32_t volume);
    void SetSeBank(const ref_object<CSoundBank>& bank);
    // False at -10000 or below, and for an id the bank does not hold.
    bool PlaySe(std::uint32_t id);
    // A variant bank at the voice volume; the caller owns it.
    ref_object<CSoundBank> CreateVoiceBank(const std::string& table, const std::string& prefix);

    std::int32_t GetBgmVolume() const { return bgmVolume_; }
    std::int32_t GetVoiceVolume() const { return voiceVolume_; }
    std::int32_t GetSeVolume() const { return seVolume_; }
    std::uint32_t GetFrameRate() const { return frameRate_; }
    const ref_object<CSoundBank>& GetSeBank() const { return seBank_; }
    const std::list<ref_object<CSoundPlayer>>& GetActiveBgm() const { return active_; }
    const std::list<ref_object<CSoundPlayer>>& GetStoppedBgm() const { return stopped_; }
    std::size_t GetVoiceBankCount() const { return voiceBanks_.size(); }

private:
    std::int32_t Divisor() const { return static_cast<std::int32_t>(frameRate_); }
    // The first alive active player of the name; dead ones met on the way are released.
    CSoundPlayer* FindActiveBgm(const std::string& name);
    ref_object<CSoundPlayer> TakeStoppedBgm(const std::string& name);
    void MoveToStopped(const ref_object<CSoundPlayer>& player);
    static void ApplyVolume(CSoundBank& bank, std::int32_t volume);

    std::uint32_t frameRate_;
    std::int32_t bgmFadeIn_;
    std::int32_t bgmVolume_ = 0;
    std::int32_t voiceVolume_ = 0;
    std::int32_t seVolume_ = 0;
    std::list<ref_object<CSoundPlayer>> active_;
    std::list<ref_object<CSoundPlayer>> stopped_;
    ref_object<CSoundBank> seBank_;
    std::list<SoundHandle> voiceBanks_;
};

} // namespace bren
