/*
 * Plays one looping piece of music and moves its volume by fades. A player holds at most one fade;
 * Update advances it one step per call, and a new one takes over from the level the sound has at
 * that moment. A finished fade-out stops the sound and marks the player as ended, which its owner
 * has to notice, as the player does not remove itself.
 */
#include "framework/sound/sound_player.h"

#include "framework/sound/dsound8.h"
#include "framework/sound/pcm_format.h"

namespace bren {

CVolumeFade::CVolumeFade(CSoundPlayer* player, bool fadeOut, std::int32_t length, std::int32_t divisor)
    : fadeOut_(fadeOut)
{
    CSound8* sound = player->GetSound()[0];
    const std::int32_t targetVolume = fadeOut ? sound->GetMinVolume() : sound->GetMaxVolume();
    // The fade runs in gain, not in the sound's own volume units; Step converts back on every
    // call.
    target_ = VolumeToGain(targetVolume);
    start_ = VolumeToGain(sound->GetVolume());
    current_ = start_;
    const std::uint32_t d = static_cast<std::uint32_t>(divisor);
    // A divisor of 0 would give no finite count: the fade then ends at its first step.
    stepCount_ = d == 0 ? 0
                        : static_cast<std::int32_t>(static_cast<float>(static_cast<std::uint32_t>(length)) /
                                                    static_cast<float>(d));
}

std::int32_t CVolumeFade::Step(CSoundPlayer* player)
{
    CSound8* sound = player->GetSound()[0];
    // From gain 0 to 1 in 8 steps, the first call gives 0.125 and the eighth gives 1. A count of 0
    // goes to the other branch, so nothing is divided by it.
    if (stepIndex_ < stepCount_) {
        ++stepIndex_;
        current_ = start_ + (target_ - start_) * static_cast<float>(stepIndex_) / static_cast<float>(stepCount_);
    } else {
        stepIndex_ = stepCount_;
        current_ = target_;
    }
    std::int32_t volume = GainToVolume(current_);
    if (fadeOut_) {
        const std::int32_t minimum = sound->GetMinVolume();
        // Converting back may overshoot the limit; the fade then counts as finished and the volume
        // is held at the limit.
        if (volume < minimum) {
            stepIndex_ = stepCount_;
            current_ = target_;
            volume = minimum;
        }
    } else {
        const std::int32_t maximum = sound->GetMaxVolume();
        if (volume > maximum) {
            stepIndex_ = stepCount_;
            current_ = target_;
            volume = maximum;
        }
    }
    sound->SetVolume(volume);
    if (stepIndex_ >= stepCount_) {
        if (fadeOut_) {
            player->Kill();
            sound->Stop(true);
        }
        // The fade object itself stays with the player for now, since this method is still running
        // in it; Update drops it on a later call once it is no longer valid.
        ReleaseHandle();
    }
    return stepIndex_;
}

CSoundPlayer::CSoundPlayer(const std::string& name, std::int32_t initialVolume, std::int32_t maxVolume)
    : name_(name), sound_(CDSound8::GetInstance().LoadSound(name, true, kStreamThreshold))
{
    CSound8* sound = sound_[0];
    sound->SetLoop(true);
    sound->SetVolume(initialVolume);
    sound->SetMaxVolume(maxVolume);
}

CSoundPlayer::~CSoundPlayer()
{
    self_.Clear();
    fade_.release();
    sound_.reset();
}

bool CSoundPlayer::Play(std::int32_t fadeLength, std::int32_t divisor)
{
    if (fadeLength != 0) {
        // The fade reads the current volume when it is built, so a fade-in that interrupts a
        // fade-out continues without a jump.
        SetFade(ref_object<CSoundJob>(new CVolumeFade(this, false, fadeLength, divisor)));
    } else {
        ClearFade();
        CSound8* sound = sound_[0];
        sound->SetVolume(sound->GetMaxVolume());
    }
    CSound8* sound = sound_[0];
    // A sound already playing is left at its position; only its volume changes.
    if (sound->IsPlaying())
        return true;
    sound->Play();
    return true;
}

SoundHandle CSoundPlayer::Stop(std::int32_t fadeLength, std::int32_t divisor)
{
    if (fadeLength == 0) {
        sound_[0]->Stop(true);
        Kill();
        return SoundHandle();
    }
    // The player stays alive and audible until the last step of this fade kills it.
    ref_object<CSoundJob> fade(new CVolumeFade(this, true, fadeLength, divisor));
    SetFade(fade);
    SoundHandle handle;
    fade->GetHandle(handle);
    return handle;
}

void CSoundPlayer::SetFade(const ref_object<CSoundJob>& fade)
{
    // The old fade is detached before the new one is attached, so two never drive the volume
    // together.
    ClearFade();
    fade_ = fade;
    if (!fade_.empty())
        fade_->Attach(this);
}

void CSoundPlayer::ClearFade()
{
    if (fade_.empty())
        return;
    fade_->Detach(this);
    fade_.release();
}

std::int32_t CSoundPlayer::Update()
{
    if (fade_.empty())
        return 0;
    if (fade_->IsValid())
        return fade_->Step(this);
    fade_->Detach(this);
    fade_.release();
    return 0;
}

void CSoundPlayer::StopNow()
{
    CSound8* sound = sound_[0];
    // The level stays behind after the stop, so the next fade-in of a reused player starts from
    // it.
    sound->SetVolume(-10000);
    sound->Stop(true);
}

} // namespace bren
