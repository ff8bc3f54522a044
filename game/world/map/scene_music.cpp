// The scene's music: the map's own music and a stack of event music pushed over it. The scene
// only decides which piece plays; the sound manager plays, fades and reuses the players.
#include <algorithm>

#include "framework/sound/sound_manager.h"
#include "framework/sound/sound_player.h"
#include "game/app/game_data.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

// Fade lengths in the sound manager's units.
constexpr std::int32_t kFadeNone = 0;
constexpr std::int32_t kFadeShort = 1000;
constexpr std::int32_t kFadeLong = 2000;

// Returns a reference, so the empty name for a handle without a player has to be a static that
// outlives the call.
const std::string& MusicName(const bren::SoundHandle& music)
{
    static const std::string none;
    auto* player = static_cast<bren::CSoundPlayer*>(bren::GetSoundHandleTarget(music));
    return player ? player->GetName() : none;
}

} // namespace

bren::CSoundManager* CScene::GetSoundManager() const
{
    // The scene's own manager comes first; the result may still be null, which callers test for.
    return soundManager_ ? soundManager_ : GetSoundManagerIfAny();
}

void CScene::PlayMapMusic()
{
    bren::CSoundManager* sound = GetSoundManager();
    if (!sound || !map_)
        return;
    music_ = sound->PlayBgm(map_->GetBgm());
}

void CScene::StopMusic()
{
    if (bren::CSoundManager* sound = GetSoundManager())
        sound->StopBgm(music_, kFadeLong);
    musicStack_.clear();
}

MusicEntryRef CScene::PushMusic(const std::string& name)
{
    bren::CSoundManager* sound = GetSoundManager();
    if (sound) {
        // A piece of the same name is not faded out, so pushing what already plays does not cut
        // it.
        if (!music_.empty() && MusicName(music_) != name)
            sound->StopBgm(music_, kFadeShort);
        music_ = sound->PlayBgm(name);
    }
    // The entry is made even without a sound manager, so a later pop still finds it.
    MusicEntryRef entry(new CMusicEntry{name, music_});
    musicStack_.push_front(entry);
    return entry;
}

void CScene::PopMusic(const MusicEntryRef& entry)
{
    if (!entry || musicStack_.empty())
        return;
    // Matched by identity, not name: the same piece pushed twice makes two entries, and only the
    // caller's goes.
    auto it = std::find_if(musicStack_.begin(), musicStack_.end(),
                           [&](const MusicEntryRef& held) { return held.get() == entry.get(); });
    if (it == musicStack_.end())
        return;
    // Holds the entry past the erase, since its name and music are read below.
    MusicEntryRef removed = *it;
    musicStack_.erase(it);
    // With B pushed over map music A, popping B resumes A; with C pushed over B, popping B picks
    // C, the front entry.
    const std::string resume =
        musicStack_.empty() ? (map_ ? map_->GetBgm() : std::string()) : musicStack_.front()->name;
    if (resume == removed->name)
        return;
    bren::CSoundManager* sound = GetSoundManager();
    if (!sound)
        return;
    sound->StopBgm(removed->music, kFadeLong);
    music_ = sound->PlayBgm(resume);
}

void CScene::DropMusicStack()
{
    bren::CSoundManager* sound = GetSoundManager();
    void* current = bren::GetSoundHandleTarget(music_);
    // Entries sharing the current player are spared, so the music now playing carries on while the
    // others stop without a fade.
    for (const MusicEntryRef& entry : musicStack_)
        if (sound && bren::GetSoundHandleTarget(entry->music) != current)
            sound->StopBgm(entry->music, kFadeNone);
    musicStack_.clear();
}

} // namespace thv
