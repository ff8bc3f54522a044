/*
 * Sets up a hero from a running parse, a definition text or a bare id, and manages its character,
 * variable scopes, named lists and partners. The constructors share Construct, and EndRead closes
 * whatever a parse left open. Partner calls work on the set for the holder's current game mode, so
 * the same call can reach another set once the mode changes. Variable names choose their store by
 * their first letters, some of which lead to the holder instead of the hero.
 */
#include "game/player/hero.h"

#include <algorithm>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/io/stream.h"
#include "framework/io/stream_util.h"
#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "game/data/exp_table.h"
#include "game/data/hero_tables.h"
#include "game/player/player.h"
#include "game/player/save_file.h"
#include "game/player/seat_display.h"
#include "game/player/xml_attributes.h"
#include "game/resource/media.h"
#include "game/world/characters/character.h"
#include "game/world/characters/player_slime.h"
#include "game/world/combat/param_block.h"
#include "game/world/map/map_state.h"

namespace thv {

namespace {


// "hero"'s own store for names no scope takes.
CVariableStore& SharedEmptyStore() { return CVariableStore::Throwaway(); }

} // namespace

CHero::CHero(CPlayer& owner, const char** attributes) : owner_(&owner)
{
    Construct();
    AttachToReader(owner);
    // The owner's parse has already consumed this hero's start tag, so the depth is raised by
    // hand; otherwise the children that follow would count as lying outside a hero.
    ++heroDepth_;
    ReadHeroAttributes(attributes);
}

CHero::CHero(CPlayer& owner, const std::string& text, std::int32_t heroId) : owner_(&owner)
{
    Construct();
    if (heroId != kNoHeroId) {
        id_ = heroId;
        record_ = GetHeroTable().Find(heroId);
    }
    bren::StreamRef stream;
    if (bren::HasSuffixNoCase(text, ".sav")) {
        stream = OpenResource(text);
        // The check must come before the stream is dereferenced for reading below.
        bren::ThrowIfNotFound(stream, text);
    } else {
        stream.reset(new bren::CMemoryStream(text.data(), static_cast<DWORD>(text.size()), bren::STREAM_GENERIC_READ,
                                             bren::GROWTH_FIXED));
    }
    const bren::ByteArray bytes = ReadSaveData(*stream, bren::HasSuffixNoCase(text, ".sav") ? text : std::string());
    // A definition names one hero: the first element read fixes it when no id was asked for.
    TakeFailure();
    const bool parsed = !bytes.empty() &&
                        Parse(reinterpret_cast<const char*>(bytes.get(0)), static_cast<int>(bytes.size()), true) != 0;
    // Has to precede both throws: a constructor that throws never reaches the destructor, which
    // would otherwise close the hand-overs.
    EndRead();
    // A missing required attribute fails the load with its own message.
    RethrowFailure();
    if (!parsed)
        throw bren::Common::CException("Failed Load:" + text);
}

CHero::CHero(CPlayer& owner, std::int32_t heroId) : owner_(&owner)
{
    Construct();
    id_ = heroId;
    // The record is null when the table has no such id; GetName then answers with the unknown-name
    // text.
    record_ = GetHeroTable().Find(heroId);
    // The name a hero element without "exptable" reads (its curve is loaded when the save is
    // read back): an empty one would be saved and make the save refuse to load ("exp_.tbl").
    expTableName_ = "default";
}

CHero::~CHero()
{
    EndRead();
    character_.release();
    characterAux_.release();
}

// Every constructor calls this first, because parsing and EndRead use the bags and the depot
// without testing for empty handles.
void CHero::Construct()
{
    countdown_.reset(new CCountdown());
    for (ItemListRef& bag : bags_)
        bag.reset(new CItemList(true, CItemList::kUnlimited));
    depot_.reset(new CItemDepot());
}

CPlayerBase& CHero::GetHolder() { return owner_->GetSeatOfHero(*this); }

std::string CHero::GetName()
{
    std::string name;
    // The kept record counts only while the table still gives the same one for the id, so the kept
    // pointer is compared but not followed.
    if (CHeroRecord* record = GetHeroTable().Find(id_); record && record == record_)
        return GetHeroName(*record, name, owner_);
    return LookupText("name_unknown");
}

void CHero::AttachToReader(bren::CXmlReader& reader)
{
    // The old link is dropped first, since the argument of reset is evaluated before reset lets go
    // of what it holds, and two links would exist for a moment.
    readerLink_.release();
    readerLink_.reset(new bren::CXmlDelegation(&reader, this));
}

// Closes the inner readers before the hero's own link. Named lists may be empty handles, hence the
// test that the bags and the depot do not need.
void CHero::EndRead()
{
    heroVars_.EndRead();
    scenarioVars_.EndRead();
    freeVars_.EndRead();
    for (ItemListRef& bag : bags_)
        bag->EndNestedParse();
    depot_->EndNestedParse();
    for (auto& named : namedLists_)
        if (!named.second.empty())
            named.second->EndNestedParse();
    readerLink_.release();
}

// ---- character ----

std::int32_t CHero::CreateCharacter(bool create)
{
    if (!create) {
        if (!character_.empty()) {
            characterAux_.release();
            character_.release();
        }
        return 0;
    }
    // The old character goes before the new one is made, so the hero never holds two.
    character_.release();
    character_ = bren::ref_object<CCharacter>(CreateHeroCharacter(this));
    ReequipItems();
    ShowWeapons();
    CParamSlot& hp = character_->GetParamBlock().GetSlot(kStatHp);
    // Comes after the equipment steps so that whatever they change in the effective HP is
    // included; the character starts at full HP, and that value is the answer.
    hp.current = hp.GetEffective();
    return hp.current;
}

void CHero::Heal()
{
    if (CCharacter* character = GetCharacter()) {
        CParamSlot& hp = character->GetParamBlock().GetSlot(kStatHp);
        hp.current = hp.GetEffective();
    }
    for (const RosterRef& entry : GetPartnerList())
        if (!entry.empty())
            entry->RestoreHp();
}

// The result is empty when the id has no record, the record is not the kept one, it describes no
// model, or building throws the framework's exception. Callers therefore test for an empty visual
// instead of catching.
VisualRef& CHero::BuildVisual(VisualRef& out, const VmodRef& modification)
{
    CHeroRecord* record = GetHeroTable().Find(id_);
    if (!record || record != record_ || record->modelDescription.empty()) {
        out.release();
        return out;
    }
    VmodRef vmod = modification;
    const CEquipmentMap equipment = CopyEquipment();
    try {
        record->BuildVisual(out, &equipment, vmod);
    } catch (const bren::Common::CException&) {
        // A model the media lacks leaves the character with the visual it has.
        bren::LogCaughtException();
        out.release();
    }
    return out;
}

void CHero::SetVisualForm(std::uint8_t form)
{
    if (form == visualForm_)
        return;
    RebuildVisual(form);
    // Stored only after the rebuild, so a rebuild that throws leaves the old form in place and the
    // next call with this form tries again.
    visualForm_ = form;
}

// ---- variables and named lists ----

CVariableStore& CHero::GetVariableStore(const std::string& name)
{
    // Two characters are indexed below, so shorter names are refused with an exception, which
    // FindVariable and GetVariable pass on.
    if (name.size() < 2)
        throw std::out_of_range("basic_string");
    // Only the first two letters count, except for "hero", which is matched whole. So "hrKillCB7"
    // goes to the hero's store, "g_hid" to the holder's globals, and "xy" to the shared store for
    // names without a scope.
    const char a = name[0], b = name[1];
    if (a == 's' && b == 'c')
        return scenarioVars_;
    if (a == 'f' && b == 'r')
        return freeVars_;
    if ((a == 'h' && b == 'r') || name == "hero")
        return heroVars_;
    if (a == 'r' && b == 'g')
        return GetHolder().GetRegisterStore();
    if (a == 'g' && b == '_')
        return GetHolder().GetGlobalStore();
    if (a == 'l' && b == '_')
        return GetHolder().GetLocalStore();
    return SharedEmptyStore();
}

bren::CTypedValue* CHero::FindVariable(const std::string& name)
{
    CVariableStore& store = GetVariableStore(name);
    auto it = store.GetEntries().find(name);
    // The entries are searched first and Get is called only for a name that is there, so asking
    // for an unknown variable answers null.
    return it == store.GetEntries().end() ? nullptr : &store.Get(name);
}

bool CHero::AddNamedList(const std::string& name, const ItemListRef& list)
{
    // An existing list of that name is kept and the answer is false; replacing one takes
    // RemoveNamedList first.
    return namedLists_.emplace(name, list).second;
}

ItemListRef CHero::GetNamedList(const std::string& name) const
{
    auto it = namedLists_.find(name);
    return it == namedLists_.end() ? ItemListRef() : it->second;
}

void CHero::RemoveNamedList(const std::string& name)
{
    // "all" is reserved: a list stored under that name can only go together with the others.
    if (name == "all")
        namedLists_.clear();
    else
        namedLists_.erase(name);
}

// ---- partners ----

PartnerSet& CHero::GetPartnerSet(std::uint8_t mode)
{
    // The mission mode plays with the free mode's partners.
    return partnerSets_[mode == 3 ? 2 : mode];
}

PartnerSet& CHero::GetPartnerList() { return GetPartnerSet(GetHolder().GetGameMode()); }

namespace {

// Releases (the character leaves the world) and then removes every entry the test picks.
template <class Picks>
void ReleaseWhere(PartnerSet& set, Picks picks)
{
    for (auto it = set.begin(); it != set.end();) {
        // Release comes before erase, because erase drops the set's reference, which may be the
        // last one. Erase hands back the following position, so the iterator advances only when
        // nothing was removed.
        if (picks(*it)) {
            (*it)->Release();
            it = set.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

RosterRef CHero::AddPartner(const std::string& kindText, const std::string& sourceText, const std::string& check,
                            const std::string& dead, const ItemRef& mobCore)
{
    const std::uint8_t kinds = ParseRosterKinds(kindText);
    std::string source = sourceText;
    if (kinds & kRosterHero) {
        std::int32_t heroId = ParseHeroRef(source);
        // The value -2 stands for the hero itself. The source text is rewritten as well, so for
        // hero 5 the entry stores "5".
        if (heroId == -2) {
            heroId = id_;
            source = bren::FormatString("%d", heroId);
        }
        if (heroId != kNoHeroId && owner_->FindHero(heroId).empty()) {
            // A partner hero the user does not have yet joins from its definition.
            try {
                const CHeroRecord* record = GetHeroTable().Find(heroId);
                // Without a creation text the hero starts bare, from its id alone. If making it
                // fails, the error is logged and the roster entry is still added below.
                HeroRef hero(record && !record->creationText.empty() ? new CHero(*owner_, record->creationText, heroId)
                                                                     : new CHero(*owner_, heroId));
                owner_->AddHero(hero);
            } catch (const bren::Common::CException&) {
                bren::LogCaughtException();
            }
        }
    }
    RosterRef entry(new CRosterEntry(*owner_, kinds, source, check, dead, mobCore, kFullHp));
    PartnerSet& set = GetPartnerList();
    set.push_back(entry);
    if (kinds & kRosterMobCore) {
        // Counted after the new entry was added: with cores A, B and C present, adding D gives 4,
        // so A goes. New entries join at the end, which makes the first match the oldest, and more
        // than three guarantees a match. One entry at most leaves per call.
        const auto cores = std::count_if(set.begin(), set.end(),
                                         [](const RosterRef& e) { return (e->GetKinds() & kRosterMobCore) != 0; });
        if (cores > 3) {
            auto oldest = std::find_if(set.begin(), set.end(),
                                       [](const RosterRef& e) { return (e->GetKinds() & kRosterMobCore) != 0; });
            (*oldest)->Release();
            set.erase(oldest);
        }
    }
    return entry;
}

void CHero::RemovePartner(const std::string& kindText, const std::string& source)
{
    if (kindText == "all") {
        RemovePartnersByNote("all");
        return;
    }
    const std::uint8_t kinds = ParseRosterKinds(kindText);
    ReleaseWhere(GetPartnerList(), [&](const RosterRef& e) { return e->Matches(kinds, source); });
}

void CHero::RemovePartnerEntry(const CRosterEntry* entry)
{
    // An entry is in a set once at most.
    ReleaseWhere(GetPartnerList(), [entry](const RosterRef& e) { return e.get() == entry; });
}

void CHero::RemovePartnersByNote(const std::string& note)
{
    PartnerSet& set = GetPartnerList();
    if (note == "all") {
        for (const RosterRef& entry : set)
            entry->Release();
        set.clear();
        return;
    }
    ReleaseWhere(set, [&](const RosterRef& e) { return e->Note() == note; });
}

// Appends to the caller's list without clearing it. The pointers do not keep the entries alive, so
// they must not be used after an entry has been removed.
void CHero::FindPartners(const std::string& kindText, const std::string& source, std::vector<CRosterEntry*>& out)
{
    const std::uint8_t kinds = ParseRosterKinds(kindText);
    for (const RosterRef& entry : GetPartnerList())
        if (entry->Matches(kinds, source))
            out.push_back(entry.get());
}

// Entries without a character are passed over, so none is created here. GetCharacter is called for
// its effect on the level, and its result is dropped.
void CHero::UpdatePartnerLevels()
{
    // The current mode's own set: the mission mode does not look at the free mode's here.
    for (const RosterRef& entry : partnerSets_[GetHolder().GetGameMode()])
        if (!entry.empty() && entry->FindCharacter())
            entry->GetCharacter();
}

// ---- helpers shared by the hero's files ----

HeroIdScope::HeroIdScope(CPlayerBase& holder, std::int32_t heroId) : holder_(holder)
{
    holder_.GetVariable("g_hid").SetInt(heroId);
}

// Deletes the variable instead of putting back an earlier value.
HeroIdScope::~HeroIdScope() { holder_.DeleteVariable("g_hid"); }

// The second f of each group is a literal letter: (1, 2.5, 0) becomes
// "1.000000f:2.500000f:0.000000f".
std::string Vec3ToText(const D3DXVECTOR3& v) { return bren::FormatString("%ff:%ff:%ff", v.x, v.y, v.z); }

CSeatDisplay* CHero::Notices()
{
    return GetHolder().GetSeatDisplay().get();
}

void CHero::Notify(const std::string& text, std::int32_t flags)
{
    // Without a display the notice is dropped silently.
    if (CSeatDisplay* notices = Notices())
        notices->AddNotice(text, 0, flags);
}

} // namespace thv
