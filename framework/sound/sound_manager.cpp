/*
 * Keeps music players in two lists: the active ones, stepped once a frame, and a short queue of
 * retired ones that can be played again without loading. A player that ends is only marked as no
 * longer alive; the next Step moves it to the queue, or a search by name drops it. Volumes are
 * remembered per channel and passed on to the players and banks that exist, so later ones can be
 * given the same level. Voice banks are known only by weak handles and belong to whoever asked for
 * them.
 */
#include "framework/sound/sound_manager.h"

#include <iterator>

#include "framework/core/delegate.h"

namespace bren {

CSoundManager::CSoundManager(std::int32_t bgmVolume, std::int32_t voiceVolume, std::int32_t seVolume,
                             std::uint32_t frameRate, std::int32_t bgmFadeIn)
    : frameRate_(frameRate), bgmFadeIn_(bgmFadeIn)
{
    SetBgmVolume(bgmVolume);
    SetVoiceVolume(voiceVolume);
    SetSeVolume(seVolume);
}

CSoundManager::~CSoundManager()
{
    voiceBanks_.clear();
    seBank_.release();
    stopped_.clear();
    active_.clear();
}

CSoundPlayer* CSoundManager::FindActiveBgm(const std::string& name)
{
    for (auto it = active_.begin(); it != active_.end();) {
        if (!(*it)->IsAlive()) {
            // Dropped outright rather than queued for reuse as Step would do. The search ends at
            // the first match, so dead players behind it stay for later.
            it = active_.erase(it);
            continue;
        }
        if ((*it)->GetName() == name)
            return it->get();
        ++it;
    }
    return nullptr;
}

ref_object<CSoundPlayer> CSoundManager::TakeStoppedBgm(const std::string& name)
{
    for (auto it = stopped_.begin(); it != stopped_.end(); ++it) {
        if ((*it)->GetName() == name) {
            // This copy keeps the player alive when its list entry is erased.
            ref_object<CSoundPlayer> player = *it;
            stopped_.erase(it);
            return player;
        }
    }
    return ref_object<CSoundPlayer>();
}

SoundHandle CSoundManager::PlayBgm(const std::string& name)
{
    if (name.empty())
        return SoundHandle();
    if (CSoundPlayer* playing = FindActiveBgm(name)) {
        // The piece may be fading out; playing it again replaces that fade with a fade-in, and the
        // music carries on from where it is.
        playing->Play(bgmFadeIn_, Divisor());
        return playing->GetHandleCell().Get();
    }
    ref_object<CSoundPlayer> player = TakeStoppedBgm(name);
    // A retired player is no longer alive, and without Revive the next Step would retire it again.
    if (!player.empty())
        player->Revive();
    else
        player = ref_object<CSoundPlayer>(new CSoundPlayer(name, -10000, bgmVolume_));
    active_.push_back(player);
    player->Play(bgmFadeIn_, Divisor());
    return player->GetHandleCell().Get();
}

SoundHandle CSoundManager::StopBgm(const ref_object<void*>& music, std::int32_t length)
{
    // The handle stores a bare address, so it must be one from PlayBgm; a fade's handle would be
    // cast to the wrong type.
    auto* player = static_cast<CSoundPlayer*>(GetSoundHandleTarget(music));
    if (player == nullptr)
        return SoundHandle();
    return player->Stop(length, Divisor());
}

SoundHandle CSoundManager::StopBgmByName(const std::string& name, std::int32_t length)
{
    CSoundPlayer* player = FindActiveBgm(name);
    if (player == nullptr)
        return SoundHandle();
    return player->Stop(length, Divisor());
}

void CSoundManager::StopAllBgm(std::int32_t length)
{
    // Even at length 0 the players stay listed until the next Step, so IsBgmIdle does not turn
    // true at once.
    for (ref_object<CSoundPlayer>& player : active_)
        player->Stop(length, Divisor());
}

void CSoundManager::Step()
{
    for (auto it = active_.begin(); it != active_.end();) {
        const auto next = std::next(it);
        if ((*it)->IsAlive()) {
            (*it)->Update();
        } else {
            // Must come before the erase, since the argument refers to the list entry and the
            // queue takes its own reference from it.
            MoveToStopped(*it);
            active_.erase(it);
        }
        it = next;
    }
}

void CSoundManager::MoveToStopped(const ref_object<CSoundPlayer>& player)
{
    stopped_.push_back(player);
    player->StopNow();
    // Handles given out for the finished playing now read empty, so an old one cannot stop the
    // player after it is reused.
    player->GetHandleCell().Renew(player.get());
    // The oldest goes first: with five kept, the sixth retired player pushes out the first.
    if (stopped_.size() > kStoppedKept)
        stopped_.pop_front();
}

void CSoundManager::ClearStoppedBgm() { stopped_.clear(); }

void CSoundManager::SetBgmVolume(std::int32_t volume)
{
    bgmVolume_ = volume;
    // Retired players are included because reuse skips the constructor, the other place where the
    // maximum is set.
    for (const auto* list : {&active_, &stopped_}) {
        for (const ref_object<CSoundPlayer>& player : *list) {
            CSound8* sound = player->GetSound()[0];
            sound->SetMaxVolume(volume);
            sound->SetVolume(volume);
        }
    }
}

void CSoundManager::ApplyVolume(CSoundBank& bank, std::int32_t volume)
{
    bank.SetVolume(volume);
}

void CSoundManager::SetVoiceVolume(std::int32_t volume)
{
    voiceVolume_ = volume;
    for (auto it = voiceBanks_.begin(); it != voiceBanks_.end();) {
        auto* bank = static_cast<CSoundBank*>(GetSoundHandleTarget(*it));
        if (bank == nullptr) {
            it = voiceBanks_.erase(it);
            continue;
        }
        ApplyVolume(*bank, volume);
        ++it;
    }
}

void CSoundManager::SetSeVolume(std::int32_t volume)
{
    seVolume_ = volume;
    if (!seBank_.empty())
        ApplyVolume(*seBank_, volume);
}

void CSoundManager::SetSeBank(const ref_object<CSoundBank>& bank)
{
    if (!(bank.get() == seBank_.get()))
        seBank_ = bank;
    SetSeVolume(seVolume_);
}

bool CSoundManager::PlaySe(std::uint32_t id)
{
    // Returning before the bank is asked also avoids loading a sound that nobody would hear.
    if (seVolume_ <= -10000)
        return false;
    return seBank_->Play(id, false, true);
}

ref_object<CSoundBank> CSoundManager::CreateVoiceBank(const std::string& table, const std::string& prefix)
{
    ref_object<CSoundBank> bank(new CSoundBank(table, prefix, false, true, true, CSoundPlayer::kStreamThreshold));
    // The bank's sounds load on first need, so the volume is set now for them to pick up then.
    ApplyVolume(*bank, voiceVolume_);
    voiceBanks_.push_back(bank->GetHandle());
    return bank;
}

} // namespace bren
