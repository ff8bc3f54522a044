/*
 * Plays sounds by numeric id from a table of ids and names, loading a file only when it is first
 * needed. The constructor reads the table through CSoundBankTable and makes an entry per record,
 * or per distinct name when duplicates are shared, holding one sound or a list of variants.
 * CSoundBank::Play finds the entry, whose CBankSound::Get loads the file through LoadBankSound.
 * Prefix, load options and volume sit in one source_ record shared by the bank's sounds, so a
 * volume set early reaches sounds loaded later.
 */
#include "framework/sound/sound_bank.h"

#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/sound/dsound8.h"

namespace bren {

void CSoundBankTable::Clear()
{
    // The slots go first, since ReadKey points them into records_.
    CKeyedTable::Clear();
    records_.clear();
}

void CSoundBankTable::Resize(std::int32_t count)
{
    CKeyedTable::Resize(count);
    // Must be at full size before ReadKey hands out addresses: growing records_ afterwards could
    // move the records and leave the slots pointing at freed memory.
    records_.resize(static_cast<std::size_t>(Count()));
}

bool CSoundBankTable::ReadKey(CStream& stream, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= records_.size())
        return false;
    DWORD id = 0;
    if (!stream.ReadU32(id))
        return false;
    records_[static_cast<std::size_t>(index)].first = id;
    SetSlot(index, &records_[static_cast<std::size_t>(index)]);
    return true;
}

bool CSoundBankTable::ParseRecord(CStream& stream, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= records_.size())
        return false;
    return ReadString(stream, records_[static_cast<std::size_t>(index)].second);
}

locked_ref_object<CSound8>& CBankSound::Get()
{
    if (!loaded_) {
        // Set before loading, so a missing file is tried once; LoadSound then gives a null sound,
        // which keeps sound_[0] usable.
        loaded_ = true;
        sound_ = LoadBankSound(source_->prefix + name_, source_->withIntro, source_->streamThreshold);
        if (source_->volume)
            sound_[0]->SetVolume(*source_->volume);
    }
    return sound_;
}

void CSoundBankEntry::Play()
{
    CSound8* sound = sound_.Get()[0];
    sound->Stop(true);
    sound->Play();
}

// A sound not loaded yet is not playing: nothing to stop.
void CSoundBankEntry::Stop(bool rewind)
{
    if (CSound8* sound = sound_.IfLoaded())
        sound->Stop(rewind);
}

void CSoundBankEntry::ForEachSound(delegate& action)
{
    // Get loads the file, so ForEachEntry loads the entire bank, while SetLoadedVolume leaves
    // unloaded sounds alone.
    action.Bind(sound_.Get()[0]);
    action.Invoke();
}

void CSoundBankEntry::SetLoadedVolume(std::int32_t volume)
{
    if (CSound8* sound = sound_.IfLoaded())
        sound->SetVolume(volume);
}

void CSoundBankVariants::Play()
{
    Stop(true);
    if (sounds_.empty())
        return; // an empty list: nothing to pick from
    // With three sounds a random 10 picks index 1, and the same variant may come up twice running.
    // The empty check above also keeps the modulo from dividing by zero.
    const std::uint32_t pick = GetRandom().Next() % static_cast<std::uint32_t>(sounds_.size());
    current_ = static_cast<std::int32_t>(pick);
    sounds_[pick].Get()[0]->Play();
}

void CSoundBankVariants::Stop(bool rewind)
{
    if (current_ >= 0 && static_cast<std::size_t>(current_) < sounds_.size())
        if (CSound8* sound = sounds_[static_cast<std::size_t>(current_)].IfLoaded())
            sound->Stop(rewind);
    current_ = -1;
}

void CSoundBankVariants::GetSound(locked_ref_object<CSound8>& sound, std::uint32_t index)
{
    if (index >= sounds_.size())
        throw Common::CIndexOutOfBoundsException("out of Index");
    sound = sounds_[index].Get();
}

void CSoundBankVariants::ForEachSound(delegate& action)
{
    for (CBankSound& sound : sounds_) {
        action.Bind(sound.Get()[0]);
        action.Invoke();
    }
}

void CSoundBankVariants::SetLoadedVolume(std::int32_t volume)
{
    for (CBankSound& sound : sounds_)
        if (CSound8* loaded = sound.IfLoaded())
            loaded->SetVolume(volume);
}

locked_ref_object<CSound8> LoadBankSound(const std::string& path, bool withIntro, std::uint32_t threshold)
{
    // A bare ".wav" is only four characters long, so it counts as having no suffix and becomes
    // ".wav.wav".
    const bool hasWav = path.size() > 4 && HasSuffixNoCase(path, ".wav");
    return CDSound8::GetInstance().LoadSound(hasWav ? path : path + ".wav", withIntro, threshold);
}

CSoundBank::CSoundBank(const std::string& table, const std::string& prefix, bool withIntro, bool shareDuplicates,
                       bool variants, std::uint32_t streamThreshold)
{
    CDSound8& device = CDSound8::GetInstance();
    if (!device.IsInitialized())
        return;
    StreamRef stream = device.OpenSoundFile(table);
    if (stream.empty())
        return;
    CSoundBankTable records;
    if (!records.Open(stream) || !records.LoadAll())
        return;
    source_ = std::make_shared<CSoundBankSource>(CSoundBankSource{prefix, withIntro, streamThreshold, std::nullopt});
    auto make = [&](const std::string& name) {
        if (!variants)
            return ref_object<CSoundBankEntryBase>(new CSoundBankEntry(CBankSound(source_, name)));
        std::vector<CBankSound> sounds;
        std::size_t from = 0;
        // "a,b" gives two sounds, a trailing comma adds none, an empty name gives an empty list,
        // and "a,,b" keeps an empty name in the middle.
        while (from < name.size()) {
            std::size_t comma = name.find(',', from);
            if (comma == std::string::npos)
                comma = name.size();
            sounds.emplace_back(source_, name.substr(from, comma - from));
            from = comma + 1;
        }
        return ref_object<CSoundBankEntryBase>(new CSoundBankVariants(std::move(sounds)));
    };
    std::map<std::string, ref_object<CSoundBankEntryBase>> seen;
    for (const auto& [id, name] : records.Records()) {
        ref_object<CSoundBankEntryBase> entry;
        if (shareDuplicates) {
            // Ids with the same name share one entry, so playing one id cuts off the other.
            auto it = seen.find(name);
            if (it != seen.end()) {
                entry = it->second;
            } else {
                entry = make(name);
                seen.emplace(name, entry);
            }
        } else {
            entry = make(name);
        }
        entries_[id] = entry;
    }
}

CSoundBankEntryBase* CSoundBank::Find(std::uint32_t id)
{
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : it->second.get();
}

bool CSoundBank::Play(std::uint32_t id, bool stopPrevious, bool rewindOnStop)
{
    CSoundBankEntryBase* entry = Find(id);
    if (entry == nullptr)
        return false;
    // With 5 playing, Play(7, false) leaves 5 sounding but forgets it: a later Play(8, true) stops
    // just 7. An unknown id has already returned and stops nothing.
    if (stopPrevious || static_cast<std::int32_t>(id) == lastId_) {
        if (CSoundBankEntryBase* last = Find(static_cast<std::uint32_t>(lastId_)))
            last->Stop(rewindOnStop);
        lastId_ = -1;
    }
    entry->Play();
    lastId_ = static_cast<std::int32_t>(id);
    return true;
}

void CSoundBank::ForEachEntry(delegate& action)
{
    for (auto& [id, entry] : entries_)
        entry->ForEachSound(action);
}

void CSoundBank::SetVolume(std::int32_t volume)
{
    // source_ is null when the constructor gave up early; entries_ is empty then.
    if (source_)
        source_->volume = volume;
    for (auto& [id, entry] : entries_)
        entry->SetLoadedVolume(volume);
}

} // namespace bren
