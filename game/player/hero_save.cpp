// The hero's "hero" element of the save document: written by the hero, read back through its own
// element handlers while the player's parse is handed over to it.
#include <cstring>

#include "framework/core/text.h"
#include "game/data/enumerations.h"
#include "game/data/hero_tables.h"
#include "game/data/job_skill_tables.h"
#include "game/player/hero.h"
#include "game/world/ai/aiml.h"
#include "game/player/player.h"
#include "game/player/xml_attributes.h"

namespace thv {

namespace {

// Position in this array is the index into bags_: ReadItemListElement hands a list named like
// entry i to bags_[i]. WriteElement names the same bags through BagName, so the two spellings must
// agree. A bag name matching no entry here would end up in namedLists_ and the bag would stay
// unread.
const char* const kBagNames[] = {"bag_item", "bag_weapon", "bag_ring", "bag_protector", "bag_rgcombo"};

std::string BagName(std::int32_t position) { return std::string("bag_") + ContainerKindName(ContainerFlagOfSlot(position)); }

} // namespace

// ---- writing ----

bren::XmlNodeRef CHero::WriteElement()
{
    bren::XmlNodeRef element(new bren::CXmlElement("hero"));
    // The id comes from the table record when there is one, otherwise from id_, so a hero the
    // table does not know is still written under the id it was read with.
    element->AddAttribute("id", bren::FormatString("%d", record_ ? record_->id : id_));
    element->AddAttribute("exptable", expTableName_);
    element->AddAttribute("money", bren::FormatString("%lu", static_cast<unsigned long>(ClampMoney(money_))));
    // The source as read until the definition is made; the definition's export afterwards.
    std::string aiText = aiSource_;
    if (aiText.empty() && !aiDefinition_.empty()) {
        bren::XmlNodeRef document;
        aiDefinition_->WriteXml(document, &aiText);
    }
    // The read source wins over the definition's export, and with neither there is no "ai" element
    // at all.
    if (!aiText.empty()) {
        bren::XmlNodeRef ai(new bren::CXmlElement("ai"));
        ai->AddAttribute("src", aiText);
        element->AddChild(ai);
    }
    // These three names are the scopes ReadVariableElement compares with; changing one here means
    // changing it there.
    element->AddChild(heroVars_.Write("hero"));
    element->AddChild(scenarioVars_.Write(GameModeName(1)));
    element->AddChild(freeVars_.Write(GameModeName(2)));

    bren::XmlNodeRef jobs(new bren::CXmlElement("job_sec"));
    for (const JobRef& job : jobs_) {
        bren::XmlNodeRef node(new bren::CXmlElement("job"));
        node->AddAttribute("name", JobCode(job->jobId));
        node->AddAttribute("lv", FormatUInt(job->level));
        node->AddAttribute("exp", bren::FormatString("%d", job->exp));
        // A hero without a current job is written without "current".
        if (!currentJob_.empty() && job->jobId == currentJob_->jobId)
            node->AddAttribute("current", "true");
        jobs->AddChild(node);
    }
    element->AddChild(jobs);

    for (std::int32_t i = 0; i < 5; ++i)
        element->AddChild(bags_[static_cast<std::size_t>(i)]->CreateXml(BagName(i), 0));
    element->AddChild(depot_->CreateXml(ContainerKindName(kContainerDepot), 1));

    bren::XmlNodeRef passives(new bren::CXmlElement("passive_sec"));
    // "equiped" is written for worn passives alone, and the reader takes its absence as not
    // equipped. The spelling is part of the save format and must match ReadPassiveElement.
    for (const auto& [id, entry] : learnedPassives_) {
        bren::XmlNodeRef node(new bren::CXmlElement("passive"));
        node->AddAttribute("id", bren::FormatString("%lu", static_cast<unsigned long>(id)));
        if (entry->equipped)
            node->AddAttribute("equiped", "true");
        passives->AddChild(node);
    }
    element->AddChild(passives);

    bren::XmlNodeRef skills(new bren::CXmlElement("jobskill_sec"));
    // Slotted skills are written first, with their slot index in "lv", which is not a level here.
    // The second loop adds the learned skills that sit in no slot. With skill 40 in slot 3 and
    // skill 41 merely learned, the result is id 40 with lv 3, then id 41 without "lv". The set
    // keeps 40 from being written again by the second loop.
    std::set<std::uint32_t> slotted;
    for (std::size_t slot = 0; slot < kJobSkillSlots; ++slot) {
        const CJobSkillRecord* record = jobSkillSlots_[slot];
        if (!record)
            continue;
        slotted.insert(record->id);
        bren::XmlNodeRef node(new bren::CXmlElement("jobskill"));
        node->AddAttribute("id", bren::FormatString("%lu", static_cast<unsigned long>(record->id)));
        node->AddAttribute("lv", bren::FormatString("%d", static_cast<int>(slot)));
        skills->AddChild(node);
    }
    for (std::uint32_t id : learnedJobSkills_) {
        if (slotted.count(id))
            continue;
        bren::XmlNodeRef node(new bren::CXmlElement("jobskill"));
        node->AddAttribute("id", bren::FormatString("%lu", static_cast<unsigned long>(id)));
        skills->AddChild(node);
    }
    element->AddChild(skills);

    element->AddChild(WriteModeElement(1));
    element->AddChild(WriteModeElement(2));
    return element;
}

bren::XmlNodeRef CHero::WriteModeElement(std::uint8_t mode)
{
    bren::XmlNodeRef element(new bren::CXmlElement("mode"));
    element->AddAttribute("mode", GameModeName(mode));
    bren::XmlNodeRef set(new bren::CXmlElement("partner_sec"));
    // Empty entries and summons are left out, so the positions in a set are not kept across a
    // save, though the order of the remaining partners is.
    for (const RosterRef& entry : GetPartnerSet(mode))
        if (!entry.empty() && !(entry->GetKinds() & kRosterSummon))
            set->AddChild(entry->Write());
    element->AddChild(set);
    return element;
}

// ---- reading ----

void CHero::OnStartElement(const char* name, const char** attributes)
{
    if (std::strcmp(name, "hero") == 0) {
        // The depth is raised before the id is checked, so a skipped hero counts as well and the
        // decrement in OnEndElement stays balanced.
        ++heroDepth_;
        ReadHeroAttributes(attributes);
        return;
    }
    // Elements outside a hero element (a whole save read for one hero) are not the hero's.
    if (skipElement_ || heroDepth_ <= 0)
        return;
    const std::string element = name;
    if (element == "ai") {
        // Cleared first, so that an "ai" element without "src" cannot leave the text of an earlier
        // one in place.
        aiSource_.clear();
        GetAttributeString(*this, attributes, "src", aiSource_);
    } else if (element == "job") {
        ReadJobElement(attributes);
    } else if (element == "passive") {
        ReadPassiveElement(attributes);
    } else if (element == "jobskill") {
        ReadJobSkillElement(attributes);
    } else if (element == "itemlist") {
        ReadItemListElement(attributes);
    } else if (element == "variable") {
        ReadVariableElement(attributes);
    } else if (element == "mode") {
        std::string mode;
        GetAttributeStringRequired(*this, attributes, "mode", mode);
        // Holds until the "mode" end tag and decides which partner set the "partner" elements in
        // between are added to.
        readingMode_ = GameModeFromName(mode);
    } else if (element == "partner") {
        ReadPartnerElement(attributes);
    }
}

void CHero::OnEndElement(const char* name)
{
    if (std::strcmp(name, "mode") == 0) {
        readingMode_ = 0;
        return;
    }
    if (std::strcmp(name, "hero") != 0)
        return;
    --heroDepth_;
    // A skipped hero ends without FinishHeroElement. The reader link is released there, so the
    // hero stays attached and can still meet its own element later in the document.
    if (skipElement_) {
        skipElement_ = false;
        return;
    }
    FinishHeroElement();
}

void CHero::ReadHeroAttributes(const char** attributes)
{
    std::int32_t id = 0;
    if (!GetAttributeInt(*this, attributes, "id", id))
        ThrowAttributeNotFound(*this, "id");
    // A definition asked for one hero: the others' elements are passed over.
    if ((record_ && record_->id != id) || (!record_ && id_ != kNoHeroId && id_ != id)) {
        // Nothing but the flag changes here: id, money, table and record stay as they were.
        // OnStartElement then ignores the children until the end tag clears the flag.
        skipElement_ = true;
        return;
    }
    id_ = id;
    std::uint32_t money = 0;
    // Money is optional and a missing value counts as 0, unlike the id, whose absence throws.
    if (!GetAttributeUInt(*this, attributes, "money", money))
        money = 0;
    SetMoney(money);
    std::string table;
    if (!GetAttributeString(*this, attributes, "exptable", table))
        table = "default";
    record_ = GetHeroTable().Find(id);
    // A hero the table does not know keeps its id and table name; nothing that needs its record
    // is done for it.
    if (record_)
        SetExpTable(table);
    else
        expTableName_ = table;
}

void CHero::ReadJobElement(const char** attributes)
{
    std::string code;
    std::uint8_t level = 0;
    std::int32_t exp = 0;
    GetAttributeStringRequired(*this, attributes, "name", code);
    if (!GetAttributeByte(*this, attributes, "lv", level))
        ThrowAttributeNotFound(*this, "lv");
    if (!GetAttributeInt(*this, attributes, "exp", exp))
        ThrowAttributeNotFound(*this, "exp");
    const std::uint8_t jobId = JobFromCode(code);
    // The job must be learned before FindJob below can return it as the current one. Name, level
    // and experience are required, so a broken element throws before this point and adds no job.
    LearnJob(jobId, level, exp, false);
    std::string current;
    // If several jobs carry a true "current", the last one read wins; if none does, currentJob_ is
    // left alone.
    if (GetAttributeString(*this, attributes, "current", current) && bren::ParseBool(current.c_str()))
        currentJob_ = FindJob(jobId);
}

void CHero::ReadPassiveElement(const char** attributes)
{
    std::uint32_t id = 0;
    if (!GetAttributeUInt(*this, attributes, "id", id))
        ThrowAttributeNotFound(*this, "id");
    // Learned whether or not it can be equipped, so every early return below still leaves the
    // passive known.
    LearnPassive(id);
    bool equipped = false;
    if (!GetAttributeBool(*this, attributes, "equiped", equipped) || !equipped)
        return;
    const PassiveRef entry = GetPassive(id);
    // The entry is empty if learning did not produce one. An entry already equipped, as with a
    // repeated element, is not charged or added again.
    if (entry.empty() || entry->equipped)
        return;
    const std::int32_t cost = entry->record ? entry->record->byte2 : 0;
    // With a capacity of 10 and 8 used, a cost of 2 fits and a cost of 3 does not. Passives are
    // fitted in the order of the document, and one that no longer fits stays learned but
    // unequipped. A passive without a record costs 0.
    if (cost > GetPassiveCapacity() - GetPassiveCostUsed())
        return;
    // The flag and the equippedPassives_ entry describe the same state and have to change
    // together.
    entry->equipped = 1;
    equippedPassives_[id] = entry;
}

void CHero::ReadJobSkillElement(const char** attributes)
{
    std::uint32_t id = 0;
    if (!GetAttributeUInt(*this, attributes, "id", id))
        ThrowAttributeNotFound(*this, "id");
    LearnJobSkill(id);
    std::string text;
    std::int32_t slot = -1;
    // A missing, unreadable or out-of-range slot is not an error: the skill is then learned
    // without a slot, which is just how WriteElement stores an unslotted one.
    if (GetAttributeString(*this, attributes, "lv", text) && bren::ParseInt(text.c_str(), slot) && slot >= 0 &&
        slot < static_cast<std::int32_t>(kJobSkillSlots))
        SetJobSkillSlot(slot, id);
}

void CHero::ReadItemListElement(const char** attributes)
{
    std::string name;
    GetAttributeStringRequired(*this, attributes, "name", name);
    for (std::int32_t i = 0; i < 5; ++i)
        if (name == kBagNames[i]) {
            // The list takes over the parse from the hero here, so the contents of the bag are
            // read by the bag.
            bags_[static_cast<std::size_t>(i)]->BeginNestedParse(*this);
            return;
        }
    if (name == ContainerKindName(kContainerDepot)) {
        depot_->BeginNestedParse(*this);
        return;
    }
    // Any other name gets an unlimited list of its own, and a repeated name replaces the earlier
    // list. InheritFrom later asks the template hero for such lists under names like "ow_bag_"
    // plus the bag kind.
    ItemListRef list(new CItemList(false, CItemList::kUnlimited));
    namedLists_[name] = list;
    list->BeginNestedParse(*this);
}

void CHero::ReadVariableElement(const char** attributes)
{
    std::string scope;
    GetAttributeStringRequired(*this, attributes, "name", scope);
    if (scope == GameModeName(1))
        scenarioVars_.BeginRead(*this);
    else if (scope == GameModeName(2))
        freeVars_.BeginRead(*this);
    else if (scope == "hero")
        heroVars_.BeginRead(*this);
    // Another scope's "var" elements reach the hero, which passes them over.
}

void CHero::ReadPartnerElement(const char** attributes)
{
    RosterRef entry(new CRosterEntry(*owner_, *this, attributes));
    // Appended in document order to the set of the enclosing "mode" element; outside of one the
    // index is 0.
    partnerSets_[readingMode_].push_back(entry);
}

void CHero::FinishHeroElement()
{
    readerLink_.release();
    if (record_) {
        const std::int32_t id = record_->id;
        // These heroes are given a fixed job or passive if the save lacks it. The check for an
        // existing entry keeps a saved job 10 at its saved level instead of putting it back to 1.
        if (id == 106 && FindJob(10).empty())
            LearnJob(10, 1, 0, false);
        if ((id == 89 || id == 90) && GetPassive(102).empty())
            LearnPassive(102);
        CPlayerBase& holder = GetHolder();
        // Lives to the end of the block, so it covers the availability checks in the loop below.
        HeroIdScope scope(holder, id);
        PartnerSet& free = partnerSets_[2];
        // Only set 2 is filtered, and only hero partners can be dropped from it. After an erase
        // the returned iterator already stands on the next entry, so it is advanced in the other
        // branch alone.
        for (auto it = free.begin(); it != free.end();) {
            if (!it->empty() && ((*it)->GetKinds() & kRosterHero) &&
                !IsHeroAvailable(*owner_, ParseHeroRef((*it)->GetSource())))
                it = free.erase(it);
            else
                ++it;
        }
    }
    // Left until the end tag because jobs, passives, skills and bags must all have been read by
    // then. Both calls also run for a hero without a record.
    ReequipItems();
    ReconcileSkills();
}

} // namespace thv
