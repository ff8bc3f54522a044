#pragma once
// Sounds played by number: a table file maps 32-bit ids to sound file names ("se.tbl" for the
// effects, "vo%03d.tbl" for a character's voices). A plain bank holds one sound per entry; a
// variant bank reads each name as a comma-separated list and plays one of its sounds at random.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/delegate.h"
#include "framework/core/locked_ref_object.h"
#include "framework/core/ref_object.h"
#include "framework/io/table_file.h"
#include "framework/sound/sound.h"
#include "framework/sound/sound_handle.h"

namespace bren {

// The bank's table: key u32 (the sound id), record one 4-byte-length string.
class CSoundBankTable final : public CKeyedTable {
public:
    void Clear() override;
    void Resize(std::int32_t count) override;
    bool ReadKey(CStream& stream, std::int32_t index) override;
    bool ParseRecord(CStream& stream, std::int32_t index) override;
    // {id, name} in file order.
    const std::vector<std::pair<std::uint32_t, std::string>>& Records() const { return records_; }

private:
    std::vector<std::pair<std::uint32_t, std::string>> records_;
};

// What every sound of one bank loads with; the volume is the bank's latest, if set.
struct CSoundBankSource {
    std::string prefix;
    bool withIntro = false;
    std::uint32_t streamThreshold = 0;
    std::optional<std::int32_t> volume;
};

// One sound of a bank, read and decoded on its first need rather than with the bank: the
// effects' bank alone would decode every effect before the first frame. A file that does not
// load is logged then, once, by the device's loader, and the sound stays silent.
class CBankSound {
public:
    CBankSound(std::shared_ptr<CSoundBankSource> source, std::string name)
        : source_(std::move(source)), name_(std::move(name))
    {
    }
    // Loads the sound on the first call and gives it the bank's volume.
    locked_ref_object<CSound8>& Get();
    // Null until the first Get.
    CSound8* IfLoaded() { return sound_.get(); }

private:
    std::shared_ptr<CSoundBankSource> source_;
    std::string name_;
    bool loaded_ = false;
    locked_ref_object<CSound8> sound_;
};

class CSoundBankEntryBase {
public:
    virtual void Play() = 0;
    virtual void Stop(bool rewind) = 0;
    virtual std::uint32_t GetCount() = 0;
    // Loads the sound if it is not yet.
    virtual void GetSound(locked_ref_object<CSound8>& sound, std::uint32_t index) = 0;
    // Binds the delegate to each sound in turn (loading those not loaded yet) and invokes it.
    virtual void ForEachSound(delegate& action) = 0;
    // Applies the volume to the sounds loaded so far (the others take the bank's on loading).
    virtual void SetLoadedVolume(std::int32_t volume) = 0;
    virtual ~CSoundBankEntryBase() = default;
};

class CSoundBankEntry final : public CSoundBankEntryBase {
public:
    explicit CSoundBankEntry(CBankSound sound) : sound_(std::move(sound)) {}
    // Always from the beginning.
    void Play() override;
    void Stop(bool rewind) override;
    std::uint32_t GetCount() override { return 1; }
    void GetSound(locked_ref_object<CSound8>& sound, std::uint32_t) override { sound = sound_.Get(); }
    void ForEachSound(delegate& action) override;
    void SetLoadedVolume(std::int32_t volume) override;

private:
    CBankSound sound_;
};

class CSoundBankVariants final : public CSoundBankEntryBase {
public:
    explicit CSoundBankVariants(std::vector<CBankSound> sounds) : sounds_(std::move(sounds)) {}
    // Stops the last pick, then plays one chosen by the process's random generator; with no
    // sounds nothing plays.
    void Play() override;
    void Stop(bool rewind) override;
    std::uint32_t GetCount() override { return static_cast<std::uint32_t>(sounds_.size()); }
    void GetSound(locked_ref_object<CSound8>& sound, std::uint32_t index) override;
    void ForEachSound(delegate& action) override;
    void SetLoadedVolume(std::int32_t volume) override;
    std::int32_t GetCurrent() const { return current_; }

private:
    std::int32_t current_ = -1;
    std::vector<CBankSound> sounds_;
};

// ".wav" appended unless the path already ends in it (any case); then the device's LoadSound.
locked_ref_object<CSound8> LoadBankSound(const std::string& path, bool withIntro, std::uint32_t threshold);

class CSoundBank {
public:
    // Empty when the device is not started or the table does not open (nothing logged).
    CSoundBank(const std::string& table, const std::string& prefix, bool withIntro, bool shareDuplicates,
               bool variants, std::uint32_t streamThreshold);
    CSoundBank(const CSoundBank&) = delete;
    CSoundBank& operator=(const CSoundBank&) = delete;

    // False for an id the bank does not hold. With stop previous, or when the id is the one
    // played last, that entry is stopped first.
    bool Play(std::uint32_t id, bool stopPrevious, bool rewindOnStop);
    CSoundBankEntryBase* Find(std::uint32_t id);
    // Every entry in ascending id order (a shared entry once per id).
    void ForEachEntry(delegate& action);
    // Now for the sounds loaded, and on loading for the others.
    void SetVolume(std::int32_t volume);

    std::size_t GetEntryCount() const { return entries_.size(); }
    std::int32_t GetLastId() const { return lastId_; }
    // Weak handles to the bank (the sound manager's list of voice banks).
    SoundHandle GetHandle() const { return self_.Get(); }

private:
    CSoundHandleCell self_{this};
    std::int32_t lastId_ = -1;
    std::shared_ptr<CSoundBankSource> source_;
    std::map<std::uint32_t, ref_object<CSoundBankEntryBase>> entries_;
};

} // namespace bren
