/*
 * Turns registered combos into XML and back, matches them against a hero's setup, replays their
 * recorded input and computes a checksum that identifies them. A CComboRecord holds the data; a
 * CComboItem wraps it and adds state and a playback position. Reading starts at
 * ReadRegisteredComboXml, which builds the record, then the item, then sets the item's flags. For
 * playback, CComboPlayback::Step fetches the device's pad word, lets CComboItem::NextStep replace
 * some of its bits and writes it back. The position lives in the item, so it must be rewound
 * before a combo can play again.
 */
#include "game/item/combo_item.h"

#include "game/player/hero.h"

#include <algorithm>
#include <cstdio>

#include "framework/app/input_device.h"
#include "framework/core/text.h"
#include "framework/io/base64.h"
#include "framework/io/checksum.h"
#include "framework/io/xml_reader.h"
#include "game/app/compressed_text.h"
#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "game/player/xml_attributes.h"

namespace thv {

namespace {

// The Base64 text decoded, when present and not empty.
void ReadBase64Attribute(bren::CXmlReader& reader, const char** attributes, const char* name, std::string& value)
{
    // A missing or empty attribute leaves the value as it was, which for a new record is the empty
    // string.
    std::string text;
    if (GetAttributeString(reader, attributes, name, text) && !text.empty())
        value = bren::Base64DecodeToString(text.data(), static_cast<std::uint32_t>(text.size()));
}

std::string EncodeBase64(const std::string& text)
{
    return bren::Base64EncodeToString(text.data(), static_cast<std::uint32_t>(text.size()), 0);
}

// Exactly five numbers, or the group stays all zero.
void ReadFiveIds(bren::CXmlReader& reader, const char** attributes, const char* name, FiveIds& ids)
{
    std::string text;
    if (!GetAttributeString(reader, attributes, name, text))
        return;
    // Parsed into locals first, so a short list such as "1,2,3" gives three conversions and leaves
    // the ids untouched instead of half filled.
    unsigned long v[5] = {};
    if (std::sscanf(text.c_str(), "%lu,%lu,%lu,%lu,%lu", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5)
        return;
    for (std::size_t i = 0; i < 5; ++i)
        ids[i] = static_cast<std::uint32_t>(v[i]);
}

std::string FormatFiveIds(const FiveIds& ids)
{
    return bren::FormatString("%lu,%lu,%lu,%lu,%lu", static_cast<unsigned long>(ids[0]),
                              static_cast<unsigned long>(ids[1]), static_cast<unsigned long>(ids[2]),
                              static_cast<unsigned long>(ids[3]), static_cast<unsigned long>(ids[4]));
}

// Each pass clears the lowest set bit, so the loop runs once per set bit: 1011 becomes 1010, 1000,
// then 0, giving 3. Zero gives 0.
int CountBits(std::uint32_t v)
{
    int n = 0;
    for (; v != 0; v &= v - 1)
        ++n;
    return n;
}

} // namespace

// ---- the record ----

CComboRecord::CComboRecord(const std::string& name, const std::string& comment, const std::string& author,
                           std::uint32_t date, std::int32_t hits, std::int32_t damage, std::int32_t hero,
                           std::uint8_t job, std::uint8_t weapon, std::uint32_t ring, const FiveIds& weaponSkills,
                           const FiveIds& magic, const FiveIds& jobSkills, const std::vector<std::uint32_t>& passives,
                           const std::string& keys)
    : name_(name), author_(author), comment_(comment), date_(date), hits_(hits), damage_(damage), hero_(hero),
      job_(job), weapon_(weapon), ring_(ring), weaponSkills_(weaponSkills), magic_(magic), jobSkills_(jobSkills),
      passives_(passives), keys_(keys)
{
}

// Fields whose attribute is absent keep the defaults from their declarations, or get them again
// below. The names read here must stay equal to those in WriteAttributes, or saved combos lose
// data on loading.
CComboRecord::CComboRecord(bren::CXmlReader& reader, const char** attributes)
{
    ReadBase64Attribute(reader, attributes, "name", name_);
    ReadBase64Attribute(reader, attributes, "comment", comment_);
    ReadBase64Attribute(reader, attributes, "author", author_);
    std::string text;
    // WriteAttributes stores the date as a signed number, so it is parsed as signed and cast back
    // to the same 32 bits.
    std::int32_t date = 0;
    if (GetAttributeString(reader, attributes, "date", text) && bren::ParseInt(text.c_str(), date))
        date_ = static_cast<std::uint32_t>(date);
    // The default is set again after a failed read, so it holds whatever that read left in the
    // field. The hero's default is 1, unlike the zeros around it.
    if (!GetAttributeInt(reader, attributes, "hit", hits_))
        hits_ = 0;
    if (!GetAttributeInt(reader, attributes, "damage", damage_))
        damage_ = 0;
    if (!GetAttributeInt(reader, attributes, "hero", hero_))
        hero_ = 1;
    // The buffer may still hold the date's text; cleared, a missing job gives JobFromCode an empty
    // string instead.
    text.clear();
    GetAttributeString(reader, attributes, "job", text);
    job_ = JobFromCode(text);
    if (!GetAttributeByte(reader, attributes, "weapon", weapon_))
        weapon_ = 0;
    if (!GetAttributeUInt(reader, attributes, "ring", ring_))
        ring_ = 0;
    ReadFiveIds(reader, attributes, "ws", weaponSkills_);
    ReadFiveIds(reader, attributes, "ms", magic_);
    ReadFiveIds(reader, attributes, "js", jobSkills_);
    text.clear();
    if (GetAttributeString(reader, attributes, "ps", text)) {
        // A part that does not parse is dropped and the others are kept, in the order of the list.
        for (const std::string& part : bren::Tokenize(text, ",", "'\"")) {
            std::uint32_t id = 0;
            if (bren::ParseUInt(part.c_str(), id))
                passives_.push_back(id);
        }
    }
    text.clear();
    // Keys come from other users' combos: bounded inflate, nothing kept when it fails.
    if (GetAttributeString(reader, attributes, "kb", text) && !text.empty())
        DecodeCompressedTextLimited(text, keys_);
}

// Runs WriteAttributes into a tree sink, so the tree carries the same attributes as a written
// item, without the equipped and registered marks that CComboItem::WriteXml adds.
bren::XmlNodeRef CComboRecord::CreateXml() const
{
    bren::CXmlTreeSink tree;
    tree.Open("item");
    WriteAttributes(tree);
    tree.Close();
    return tree.GetRoot();
}

// Empty texts, passives and keys are left out, since the reading constructor gives empty fields
// for absent attributes. Name, author and comment go out as Base64 and come back through
// ReadBase64Attribute.
void CComboRecord::WriteAttributes(bren::CXmlSink& out) const
{
    out.Attribute("category", ItemKindName(ITEM_RGCOMBO));
    out.Number("baseid", kComboItemId);
    if (!name_.empty())
        out.Attribute("name", EncodeBase64(name_));
    if (!author_.empty())
        out.Attribute("author", EncodeBase64(author_));
    out.Number("date", static_cast<std::int32_t>(date_));
    out.Number("hit", hits_);
    out.Number("damage", damage_);
    out.Number("hero", hero_);
    out.Attribute("job", JobCode(job_));
    out.Number("weapon", weapon_);
    out.Number("ring", static_cast<std::int32_t>(ring_));
    out.Attribute("ws", FormatFiveIds(weaponSkills_));
    out.Attribute("ms", FormatFiveIds(magic_));
    out.Attribute("js", FormatFiveIds(jobSkills_));
    if (!passives_.empty()) {
        std::string ps;
        // The comma is put before each id but the first, so ids 7 and 12 give "7,12".
        for (std::uint32_t id : passives_)
            ps += (ps.empty() ? "" : ",") + std::to_string(static_cast<std::int32_t>(id));
        out.Attribute("ps", ps);
    }
    if (!comment_.empty())
        out.Attribute("comment", EncodeBase64(comment_));
    if (!keys_.empty()) {
        // Packing happens once per record; later writes reuse the text. Code that ever changes
        // keys_ would have to clear keysText_ too, or the old keys would be written.
        if (keysText_.empty())
            keysText_ = EncodeCompressedText(keys_.data(), static_cast<std::int32_t>(keys_.size()), -1);
        out.Attribute("kb", keysText_);
    }
}

std::string CComboRecord::GetDisplayName() const { return name_.empty() ? LookupText("name_empty") : name_; }

std::string CComboRecord::GetDisplayComment() const
{
    return comment_.empty() ? LookupText("comment_empty") : comment_;
}

// ---- the item ----

std::function<bool(const CHero&, CCombatSetup&)>& CombatSetupSource()
{
    // Returned by reference, so assigning to the result replaces the source for each later call of
    // Matches with a hero.
    static std::function<bool(const CHero&, CCombatSetup&)> source = [](const CHero& hero, CCombatSetup& out) {
        return hero.GetCombatSetup(out);
    };
    return source;
}

// The base class is initialised before the members, so record.get() is read before the pointer is
// moved into record_.
CComboItem::CComboItem(bren::ref_object<CComboRecord> record) : CItem(record.get()), record_(std::move(record)) {}

// Adds the item's own marks to the record's attributes. ReadRegisteredComboXml looks for the same
// spelling "equiped" and the same state 4, so both sides must change together.
void CComboItem::WriteXml(bren::CXmlSink& out) const
{
    out.Open("item");
    record_->WriteAttributes(out);
    if (IsEquipped())
        out.Attribute("equiped", BoolToString(1));
    if (IsRegistered())
        out.Attribute("state", "4");
    out.Close();
}

// When the source returns false there is no match, and the default-filled setup is not compared.
bool CComboItem::Matches(const CHero& hero) const
{
    CCombatSetup setup;
    return CombatSetupSource()(hero, setup) && Matches(setup);
}

bool CComboItem::Matches(const CCombatSetup& setup) const
{
    const CComboRecord& r = *record_;
    if (setup.weaponType != 9 && setup.weaponType != r.GetWeapon())
        return false;
    // A recorded ring with three bits set accepts any element: 0x7 skips the comparison, while 0x1
    // has one bit and must equal the hero's ring element. CComboPanel uses the same three-bit rule
    // for its ring heading.
    if (CountBits(r.GetRing()) != 3 && r.GetRing() != setup.ringElement)
        return false;
    const std::pair<const FiveIds*, const FiveIds*> groups[] = {{&r.GetWeaponSkills(), &setup.weaponSkills},
                                                                {&r.GetMagic(), &setup.ringSkills},
                                                                {&r.GetJobSkills(), &setup.jobSkills}};
    // Compared slot by slot, with a recorded 0 accepting anything. Recorded 5,0,7,0,0 matches held
    // 5,9,7,0,0 but not 7,0,5,0,0, where the same ids sit in other slots.
    for (const auto& [wanted, held] : groups)
        for (std::size_t i = 0; i < 5; ++i)
            if ((*wanted)[i] != 0 && (*wanted)[i] != (*held)[i])
                return false;
    const auto& passives = r.GetPassives();
    return std::all_of(setup.passives.begin(), setup.passives.end(), [&](std::uint32_t id) {
        return std::find(passives.begin(), passives.end(), id) != passives.end();
    });
}

// The result tells whether inputs remain after this one. With three keys the calls return true,
// true, false, and the third still delivers an input; a fourth returns false and leaves the word
// alone.
bool CComboItem::NextStep(std::uint32_t& inputWord)
{
    const std::string& keys = record_->GetKeys();
    if (step_ < 0 || static_cast<std::size_t>(step_) >= keys.size())
        return false;
    const auto b = static_cast<std::uint8_t>(keys[static_cast<std::size_t>(step_)]);
    ++step_;
    // Mask 0x870 covers bits 4-6 and 11, which are cleared before the new ones go in; the other
    // bits keep their values. Key byte 0x0D has low bits 5 and bit 3 set, giving 0x50 and 0x800,
    // so word 0x1021 becomes 0x1851. The byte's upper four bits are ignored.
    inputWord = (inputWord & ~0x870u) | (static_cast<std::uint32_t>(b & 0x7) << 4) |
                (static_cast<std::uint32_t>((b >> 3) & 1) << 11);
    return static_cast<std::size_t>(step_) < keys.size();
}

// Holding combo_ keeps the item alive for the raw pointer item_. An empty reference or another
// kind of item gives null, which makes Step return false and Rewind do nothing. Construction does
// not rewind, and two playbacks of one item share its position.
CComboPlayback::CComboPlayback(const ItemRef& combo)
    : combo_(combo), item_(combo.empty() ? nullptr : dynamic_cast<CComboItem*>(combo.get()))
{
}

bool CComboPlayback::Step(bren::CInputDevice& device)
{
    if (!item_)
        return false;
    std::uint32_t word = device.GetPadWord(0);
    const std::int32_t before = item_->GetStep();
    const bool more = item_->NextStep(word);
    // NextStep returns false both for the last input and for a finished combo, so the moved
    // position is what shows that a new word must be written.
    if (item_->GetStep() != before)
        device.SetPadWord(word);
    return more;
}

void CComboPlayback::Rewind()
{
    if (item_)
        item_->ResetSteps();
}

// A CComboItem starts with state 0, so the result counts as registered only once its state has
// been set.
ItemRef MakeRegisteredComboItem(const std::string& name, const std::string& comment, const std::string& author,
                                std::uint32_t date, std::int32_t hits, std::int32_t damage, std::int32_t hero,
                                std::uint8_t job, std::uint8_t weapon, std::uint32_t ring, const FiveIds& weaponSkills,
                                const FiveIds& magic, const FiveIds& jobSkills,
                                const std::vector<std::uint32_t>& passives, const std::string& keys)
{
    bren::ref_object<CComboRecord> record(new CComboRecord(name, comment, author, date, hits, damage, hero, job,
                                                           weapon, ring, weaponSkills, magic, jobSkills, passives,
                                                           keys));
    return MakeItem<CComboItem>(record);
}

ItemRef ReadRegisteredComboXml(bren::CXmlReader& reader, const char** attributes)
{
    bren::ref_object<CComboRecord> record(new CComboRecord(reader, attributes));
    auto* combo = new CComboItem(record);
    // The reference takes hold of the item before the flags are read; combo stays usable because
    // item keeps it alive until the return.
    ItemRef item(combo);
    bool equipped = false;
    if (GetAttributeBool(reader, attributes, "equiped", equipped) && equipped)
        combo->SetEquipped(true);
    std::string text;
    std::int32_t state = 0;
    // Just the value 4 marks the item registered; a missing, unparsable or different state leaves
    // it at 0.
    if (GetAttributeString(reader, attributes, "state", text) && bren::ParseInt(text.c_str(), state) && state == 4)
        combo->SetRegistered(true);
    return item;
}

namespace {

// Lowest byte first whatever the machine's own order: 0x01020304 is appended as 04 03 02 01, so
// the checksum does not depend on the platform.
void PutLittleEndian(std::string& buffer, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        buffer.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

} // namespace

std::uint32_t ComboRecordCrc(const ItemRef& item)
{
    const CComboRecord* r = item.empty() ? nullptr : item->AsRegisteredCombo();
    if (!r)
        return 0;
    // Display texts are used, so an unnamed combo is hashed with the looked-up "name_empty" text
    // and its checksum changes if that text does.
    const std::string name = r->GetDisplayName();
    const std::string comment = r->GetDisplayComment();
    std::string buffer;
    // The fixed 66 bytes are job and weapon (2), the ring (4) and fifteen skill ids of four bytes
    // (60); each passive adds four.
    buffer.reserve(66 + 4 * r->GetPassives().size() + name.size() + r->GetAuthor().size() + comment.size() +
                   r->GetKeys().size());
    buffer.push_back(static_cast<char>(r->GetJob()));
    buffer.push_back(static_cast<char>(r->GetWeapon()));
    PutLittleEndian(buffer, r->GetRing());
    // The three groups are interleaved by slot. This order, and that of the appends around it, is
    // part of the checksum: changing it changes the value of existing combos.
    for (std::size_t i = 0; i < 5; ++i) {
        PutLittleEndian(buffer, r->GetWeaponSkills()[i]);
        PutLittleEndian(buffer, r->GetMagic()[i]);
        PutLittleEndian(buffer, r->GetJobSkills()[i]);
    }
    for (std::uint32_t id : r->GetPassives())
        PutLittleEndian(buffer, id);
    buffer += name;
    buffer += r->GetAuthor();
    buffer += comment;
    buffer += r->GetKeys();
    return bren::CalcCrc32(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
}

} // namespace thv
