#pragma once
// One named piece of music as the sound manager plays it: the sound loaded through the device
// (streamed when it has an intro part or 512 KiB of samples), kept looping, brought in and out
// by a linear volume fade stepped once per Update. A fade-out that ends stops the sound and
// makes the player dead; a dead player can be revived and played again without reloading.
#include <cstdint>
#include <string>

#include "framework/core/locked_ref_object.h"
#include "framework/core/ref_object.h"
#include "framework/sound/sound.h"
#include "framework/sound/sound_handle.h"

namespace bren {

class CSoundPlayer;

// A job that can be watched from outside through handles to its token.
class CSoundJob {
public:
    CSoundJob() : token_(this) {}
    virtual ~CSoundJob() = default;
    CSoundJob(const CSoundJob&) = delete;
    CSoundJob& operator=(const CSoundJob&) = delete;

    virtual bool IsValid() { return token_.IsSet(); }
    virtual void GetHandle(SoundHandle& handle) { handle = token_.Get(); }
    virtual void Attach(CSoundPlayer*) {}
    virtual void Detach(CSoundPlayer*) {}
    virtual std::int32_t Step(CSoundPlayer* player) = 0;
    // Every handle given out reads empty from now on.
    virtual void ReleaseHandle() { token_.Clear(); }

private:
    CSoundHandleCell token_;
};

// A linear fade on gains, towards the sound's minimum volume (then stop) or its maximum.
class CVolumeFade final : public CSoundJob {
public:
    CVolumeFade(CSoundPlayer* player, bool fadeOut, std::int32_t length, std::int32_t divisor);
    std::int32_t Step(CSoundPlayer* player) override;
    std::int32_t GetStepCount() const { return stepCount_; }

private:
    float current_;
    float start_;
    float target_;
    std::int32_t stepIndex_ = 0;
    std::int32_t stepCount_;
    bool fadeOut_;
};

class CSoundPlayerBase {
public:
    virtual ~CSoundPlayerBase() = default;
    virtual locked_ref_object<CSound8>& GetSound() = 0;
    virtual const std::string& GetName() = 0;
    virtual bool IsAlive() = 0;
    virtual void Kill() = 0;
    virtual bool Play(std::int32_t fadeLength, std::int32_t divisor) = 0;
    virtual SoundHandle Stop(std::int32_t fadeLength, std::int32_t divisor) = 0;
    virtual void SetFade(const ref_object<CSoundJob>& fade) = 0;
    virtual void ClearFade() = 0;
    virtual std::int32_t Update() = 0;
    virtual void StopNow() = 0;
    virtual void Revive() = 0;
};

class CSoundPlayer : public CSoundPlayerBase {
public:
    // Loads the name with its intro part and the stream threshold 524288 bytes, loops it, sets
    // the initial volume and then the maximum.
    CSoundPlayer(const std::string& name, std::int32_t initialVolume, std::int32_t maxVolume);
    // Drops the fade, then the sound.
    ~CSoundPlayer() override;

    static constexpr DWORD kStreamThreshold = 0x80000;

    locked_ref_object<CSound8>& GetSound() override { return sound_; }
    const std::string& GetName() override { return name_; }
    bool IsAlive() override { return alive_; }
    void Kill() override { alive_ = false; }
    // Fade in (length not 0) or jump to the maximum volume, then start unless playing.
    bool Play(std::int32_t fadeLength, std::int32_t divisor) override;
    // Fade out, or with length 0 stop, rewind and die at once (empty handle).
    SoundHandle Stop(std::int32_t fadeLength, std::int32_t divisor) override;
    void SetFade(const ref_object<CSoundJob>& fade) override;
    void ClearFade() override;
    // The fade's step index when a step ran, 0 without fade.
    std::int32_t Update() override;
    void StopNow() override;
    void Revive() override { alive_ = true; }

    // The manager's music handles name the player through this cell.
    CSoundHandleCell& GetHandleCell() { return self_; }
    bool HasFade() const { return !fade_.empty(); }

private:
    std::string name_;
    locked_ref_object<CSound8> sound_;
    ref_object<CSoundJob> fade_;
    bool alive_ = true;
    CSoundHandleCell self_{this};
};

} // namespace bren
