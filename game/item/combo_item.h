#pragma once
// Registered combos: an input sequence recorded in practice mode, kept as an item (id 500000)
// with the setup it was recorded under (hero, job, weapon type, ring, skills, passives), its
// result, a name, an author, a comment and a date.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/item/item.h"

namespace bren {
class CInputDevice;
class CXmlReader;
}

namespace thv {

class CHero;

using FiveIds = std::array<std::uint32_t, 5>;

inline constexpr std::uint32_t kComboItemId = 500000;

class CComboRecord : public CItemRecordBase {
public:
    CComboRecord(const std::string& name, const std::string& comment, const std::string& author, std::uint32_t date,
                 std::int32_t hits, std::int32_t damage, std::int32_t hero, std::uint8_t job, std::uint8_t weapon,
                 std::uint32_t ring, const FiveIds& weaponSkills, const FiveIds& magic, const FiveIds& jobSkills,
                 const std::vector<std::uint32_t>& passives, const std::string& keys);
    // Every attribute optional: a missing or malformed one gives its field's default.
    CComboRecord(bren::CXmlReader& reader, const char** attributes);

    std::uint32_t GetKey() const override { return kComboItemId; }
    // Newer combos first in ascending order.
    std::uint32_t GetSortKey() const override { return ~date_; }
    const CComboRecord* AsRegisteredCombo() const override { return this; }

    bren::XmlNodeRef CreateXml() const;
    // Its attributes, inside the open element.
    void WriteAttributes(bren::CXmlSink& out) const;

    const std::string& GetName() const { return name_; }
    // The name, or the text of "name_empty" for an empty one.
    std::string GetDisplayName() const;
    void SetName(const std::string& name) { name_ = name; }
    const std::string& GetComment() const { return comment_; }
    // The comment, or the text of "comment_empty".
    std::string GetDisplayComment() const;
    void SetComment(const std::string& comment) { comment_ = comment; }
    const std::string& GetAuthor() const { return author_; }
    std::uint32_t GetDate() const { return date_; }
    std::int32_t GetHits() const { return hits_; }
    std::int32_t GetDamage() const { return damage_; }
    std::int32_t GetHero() const { return hero_; }
    std::uint8_t GetJob() const { return job_; }
    std::uint8_t GetWeapon() const { return weapon_; }
    std::uint32_t GetRing() const { return ring_; }
    const FiveIds& GetWeaponSkills() const { return weaponSkills_; }
    const FiveIds& GetMagic() const { return magic_; }
    const FiveIds& GetJobSkills() const { return jobSkills_; }
    const std::vector<std::uint32_t>& GetPassives() const { return passives_; }
    // One byte per recorded input step.
    const std::string& GetKeys() const { return keys_; }

private:
    std::string name_;
    std::string author_;
    std::string comment_;
    std::uint32_t date_ = 0;
    std::int32_t hits_ = 0;
    std::int32_t damage_ = 0;
    std::int32_t hero_ = 1;
    std::uint8_t job_ = 255;
    std::uint8_t weapon_ = 0;
    std::uint32_t ring_ = 0;
    FiveIds weaponSkills_{};
    FiveIds magic_{};
    FiveIds jobSkills_{};
    std::vector<std::uint32_t> passives_;
    std::string keys_;
    // The keys' packed text, made on the first write: the keys never change.
    mutable std::string keysText_;
};

// What a combo is matched against: the hero's weapon and ring and what they and the hero hold.
struct CCombatSetup {
    std::uint8_t weaponType = 0;
    std::uint32_t ringElement = 0;
    FiveIds weaponSkills{};
    FiveIds ringSkills{};
    FiveIds jobSkills{};
    std::vector<std::uint32_t> passives;
};

// The hero's combat setup (CHero::GetCombatSetup); tests may swap the source.
std::function<bool(const CHero&, CCombatSetup&)>& CombatSetupSource();

class CComboItem : public CItem {
public:
    explicit CComboItem(bren::ref_object<CComboRecord> record);

    void WriteXml(bren::CXmlSink& out) const override;

    const CComboRecord& GetComboRecord() const { return *record_; }
    bool IsRegistered() const { return (state_ & 4) != 0; }
    void SetRegistered(bool on) { state_ = on ? 4 : 0; }
    // 2: made by the practice log, not yet saved.
    std::uint8_t GetState() const { return state_; }
    void SetState(std::uint8_t state) { state_ = state; }
    void SetName(const std::string& name) { record_->SetName(name); }
    void SetComment(const std::string& comment) { record_->SetComment(comment); }

    // Whether the combo can be played with the hero's weapon, ring, skills and passives.
    bool Matches(const CHero& hero) const;
    bool Matches(const CCombatSetup& setup) const;
    void ResetSteps() { step_ = 0; }
    // Puts the next input into bits 4-6 and 11 of the input word; true while inputs remain.
    bool NextStep(std::uint32_t& inputWord);
    std::int32_t GetStep() const { return step_; }

private:
    bren::ref_object<CComboRecord> record_;
    std::int32_t step_ = 0;
    std::uint8_t state_ = 0;
};

// A registered combo played into an input device, one recorded input per frame.
class CComboPlayback {
public:
    explicit CComboPlayback(const ItemRef& combo);
    // Writes the next recorded input over the device's newest pad word; false once the record is
    // exhausted (the last input is still written).
    bool Step(bren::CInputDevice& device);
    void Rewind();
    const ItemRef& GetCombo() const { return combo_; }

private:
    ItemRef combo_;
    CComboItem* item_ = nullptr;
};

ItemRef MakeRegisteredComboItem(const std::string& name, const std::string& comment, const std::string& author,
                                std::uint32_t date, std::int32_t hits, std::int32_t damage, std::int32_t hero,
                                std::uint8_t job, std::uint8_t weapon, std::uint32_t ring, const FiveIds& weaponSkills,
                                const FiveIds& magic, const FiveIds& jobSkills,
                                const std::vector<std::uint32_t>& passives, const std::string& keys);
ItemRef ReadRegisteredComboXml(bren::CXmlReader& reader, const char** attributes);

// The combo's identity: its setup, skills, display texts, author and keys; date, result and hero
// left out, so two loggings of one combo under one setup match. 0 for an item without a record.
std::uint32_t ComboRecordCrc(const ItemRef& item);

// Files a newly kept combo: into the hero's combo bag while it has a free slot ("A"), else into
// the holder's unlimited "rgcmb" store ("B"). The suffix completes the notice key "_rgc_saved".
std::string StoreComboRecord(CHero& hero, const ItemRef& item);

} // namespace thv
