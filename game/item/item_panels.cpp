/*
 * Builds and draws the info pages of an item. BuildItemInfoText picks the pages by the item's
 * kind, and a page's Draw then places labels, values and names by row and column, with labels and
 * formats taken from the string table. The refining page keeps recipe names between draws and
 * renews them by a draw counter, while the jobs page fills its columns once, in its constructor.
 * The equipment pages share HeroMayEquip and the small helpers at the top, so a name turns red by
 * the same rule on the details and comparison pages.
 */
#include "game/item/item_panels.h"

#include <algorithm>
#include <set>

#include "framework/core/exception.h"
#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "game/data/equip_mod_tables.h"
#include "game/data/hero_tables.h"
#include "game/data/refining_table.h"
#include "game/item/core_panels.h"
#include "game/item/equipment_item.h"
#include "game/item/mob_core.h"
#include "game/item/skill_item.h"
#include "game/item/tune_item.h"
#include "game/player/hero.h"
#include "game/player/player.h"

namespace thv {

namespace {

// Returns a plain pointer that owns nothing: the local reference ends with this call, so the
// player must go on holding the hero while a page uses it. Null stands for both no player and no
// active hero.
CHero* CurrentHero(CPlayerBase* player)
{
    if (player == nullptr)
        return nullptr;
    bren::ref_object<CHero> hero = player->GetActiveHeroRef();
    return hero.empty() ? nullptr : hero.get(0);
}

// For pages that make no sense without equipment: an item of another class throws here instead of
// yielding null as the ItemRef overload below does.
const CEquipmentItem& AsEquipmentItem(const CItem& item)
{
    const auto* equipment = dynamic_cast<const CEquipmentItem*>(&item);
    if (equipment == nullptr)
        throw bren::Common::CNullPointerException("null");
    return *equipment;
}

// Null covers an empty reference as well as an item of another class, so one test at the caller is
// enough.
const CEquipmentItem* AsEquipmentItem(const ItemRef& item)
{
    return item.empty() ? nullptr : dynamic_cast<const CEquipmentItem*>(item.get(0));
}

std::int32_t CountLineFeeds(const std::string& text)
{
    return static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n'));
}

// A text of the string table used as a format of number and text values (never as a printf
// format: the table is data).
std::string FillFormat(const std::string& format, std::initializer_list<std::string> values)
{
    return FillTextFormatArgs(format, std::vector<std::string>(values));
}

std::string Num(std::int64_t v) { return std::to_string(v); }

// The string table key is the element's name behind a fixed prefix, so a new element needs its own
// "atrib_" text.
std::string ElementText(std::uint32_t flag) { return LookupText(std::string("atrib_") + ElementName(flag)); }

// Looked up on each use: the string table belongs to the installation loaded now.
const std::string& Zokusei() { return LookupText("zokusei"); }

// "%-18s+%d" of name and level when the level is above 0.
std::string NameWithLevel(const std::string& name, std::int32_t level)
{
    // The name goes in as an argument, not as the format, so a percent sign in it does no harm. A
    // name of 5 characters at level 3 gets 13 blanks and then "+3"; one longer than 18 pushes the
    // level to the right.
    return level > 0 ? FormatPanel("%-18s+%d", name.c_str(), level) : name;
}

std::uint8_t HeroBits(CHero& hero)
{
    // A hero without a record has no bits set, and CanEquip gets 0 for it.
    const CHeroRecord* record = hero.GetRecord();
    return record ? record->equipKey : 0;
}

} // namespace

bool HeroMayEquip(CHero* hero, const CItem& item)
{
    // The test for no hero comes before the cast, so without a hero even an item that is not
    // equipment gives true; with a hero such an item throws.
    if (hero == nullptr)
        return true;
    return AsEquipmentItem(item).CanEquip(hero->GetJob(), hero->GetEffectiveJobLevel(), HeroBits(*hero));
}

// ---- normal, important, skill and magic items ----------------------------------------------

void CItemTextPanel::Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha)
{
    const CItem& item = Item();
    CPanelText text(alpha);
    // Null for normal and important items. Magic items pass through this cast too: their branch
    // below is reached only when it succeeds.
    const auto* skill = dynamic_cast<const CSkillItem*>(&item);
    if (skill != nullptr && skill->GetAbpLevel() > 0)
        text.DrawText(x, y, NameWithLevel(item.GetName(), skill->GetAbpLevel()), kPanelBlue);
    else
        text.DrawText(x, y, item.GetName());

    if (const CNormalItemRecord* normal = item.AsNormalItem()) {
        text.DrawText(x, y + TextRowY(2), normal->GetDescription());
        return;
    }
    if (const CImportantItemRecord* important = item.AsImportantItem()) {
        text.DrawText(x, y + TextRowY(2), important->GetDescription());
        return;
    }
    // An item that has none of the three records or classes shows its name alone.
    if (skill == nullptr)
        return;
    // The order of the values passed to FillFormat is a contract with these texts. "_skl0" gets
    // five values, as it has no element; "_skl1", "_skl2" and "_mgc" get six, with the element or
    // mob kind second.
    const std::string formats[3] = {LookupText("_skl0"), LookupText("_skl1"), LookupText("_skl2")};
    const std::string& magicFormat = LookupText("_mgc");
    const CSkillRecordBase& record = skill->GetSkillRecord();
    const CCappedU16& durability = skill->GetDurability();
    // The tier is stored from 0 and shown from 1, so a record with tier 0 reads as 1.
    const std::string tier = Num(record.tier + 1), cost = Num(record.cost), abp = Num(skill->GetAbp());
    const std::string current = Num(durability.GetCurrent()), maximum = Num(durability.GetMaximum());
    if (item.AsMagicItem() != nullptr) {
        text.DrawText(x, y + TextRowY(2),
                      FillFormat(magicFormat, {tier, ElementText(record.element), cost, abp, current, maximum}));
    } else if (record.element == 0) {
        text.DrawText(x, y + TextRowY(3), FillFormat(formats[0], {tier, cost, abp, current, maximum}));
    } else {
        // The element field can hold an element or a mob kind. A kind name that starts with 'm'
        // selects the mob text and format 2; any other result, an empty name included, is read as
        // an element and takes format 1.
        const std::string mob = MobKindName(record.element);
        const bool isMob = !mob.empty() && mob[0] == 'm';
        const std::string kind = isMob ? LookupText("atrib_" + mob) : ElementText(record.element);
        text.DrawText(x, y + TextRowY(2),
                      FillFormat(formats[isMob ? 2 : 1], {tier, kind, cost, abp, current, maximum}));
    }
    // The description's last line sits on row 6.
    text.DrawText(x + 128, y + TextRowY(6 - CountLineFeeds(record.description)), record.description);
}

// ---- tune items ----------------------------------------------------------------------------

void CTuneItemPanel::Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha)
{
    const CItem& item = Item();
    CPanelText text(alpha);
    text.DrawText(x, y, item.GetName());
    // An item of the tune kind made without its values shows only its name.
    const auto* made = dynamic_cast<const CTuneItem*>(&item);
    if (made == nullptr)
        return;
    const CTuneItem& tune = *made;
    text.DrawText(x, y + TextRowY(5), LookupText("quality"));
    // FormatSignedValue leaves its result in the text object and the Draw after it places it.
    // White is set again before the durability line, which passes no colour of its own.
    FormatSignedValue(text, 4, "", tune.GetQuality(), true, false, -1);
    text.Draw(x + 72, y + TextRowY(5));
    text.SetColour(kPanelWhite);
    text.DrawText(x, y + TextRowY(6),
                  FillFormat(LookupText("_durability"),
                             {Num(tune.GetDurability().GetCurrent()), Num(tune.GetDurability().GetMaximum())}));
    // The group numbers are 0, 1 and 3, while the columns run 1, 2 and 3; group 2 is left out on
    // this page.
    DrawItemAttributeGroup(text, item_, 0, x + TextColumnX(1), y + TextRowY(1));
    DrawItemAttributeGroup(text, item_, 1, x + TextColumnX(2), y + TextRowY(1));
    DrawItemAttributeGroup(text, item_, 3, x + TextColumnX(3), y + TextRowY(1));
}

// ---- equipment: details --------------------------------------------------------------------

namespace {

std::uint32_t EquipmentValueColour(const CEquipmentItem& equipment)
{
    // The limit is tested first, so a power that is both raised by a bonus and at its limit shows
    // gold, not blue.
    if (equipment.IsPowerAtLimit(200))
        return kPanelGold;
    if (equipment.IsPowerRaisedByBonus(200))
        return kPanelBlue;
    return kPanelWhite;
}

// The durability label of weapons ("sharpness") and rings ("magical"); empty for the others.
const char* DurabilityKey(const CEquipRecord& record)
{
    return record.IsWeapon() ? "sharpness" : record.IsRing() ? "magical" : nullptr;
}

} // namespace

void CEquipmentPanel::Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha)
{
    const CEquipmentItem& equipment = AsEquipmentItem(Item());
    const CEquipRecord& record = equipment.GetEquipRecord();
    CHero* hero = CurrentHero(player_);
    CPanelText text(alpha);

    const std::string name = NameWithLevel(equipment.GetName(), equipment.GetBoostLevel());
    // The first match wins: red for an item the hero may not equip, then gold for a fixed one,
    // then blue for a boosted one. A boosted item that the hero can't use is therefore red.
    std::uint32_t nameColour = kPanelWhite;
    if (!HeroMayEquip(hero, equipment))
        nameColour = kPanelRed;
    else if (record.IsFixed())
        nameColour = kPanelGold;
    else if (equipment.GetBoostLevel() > 0)
        nameColour = kPanelBlue;
    DrawEquipmentHeader(text, x, y, name, nameColour, item_, ItemRef());

    // Category, with the set bonus's name before it when the item completes a set.
    text.DrawText(x, y + TextRowY(2), LookupText("category"));
    // A copy, because the set bonus's name may be put in front of it.
    std::string category = LookupText(WeaponKindName(record.GetEquipType()));
    if (equipment.GetSetBonus() != nullptr)
        category = equipment.GetSetBonus()->name + category;
    // Label and value are drawn from the same x. The value is padded on the left to 17 characters,
    // and these blanks keep it clear of the label; the level and element rows work the same way.
    text.DrawText(x, y + TextRowY(2), FormatPanel("%17s", category.c_str()),
                  equipment.GetSetBonus() != nullptr ? kPanelLime : kPanelWhite);

    text.DrawText(x, y + TextRowY(3), LookupText("equipablelv"));
    const std::uint8_t required = equipment.GetRequiredLevel();
    // Blue means that the item's required level differs from its record's. Red looks at the job
    // level alone, so the name can be red through job or hero mask while this number is not.
    // Without a hero red can't occur.
    std::uint32_t levelColour = kPanelBlue;
    if (hero != nullptr && hero->GetEffectiveJobLevel() < required)
        levelColour = kPanelRed;
    else if (required == record.requiredLevel)
        levelColour = kPanelWhite;
    text.DrawText(x, y + TextRowY(3), FormatPanel("%17d", required), levelColour);

    if (record.IsWeapon()) {
        // A weapon may have no element flag at all, and then shows "--" in place of a looked-up
        // text.
        const std::uint32_t flags = equipment.GetElementFlags();
        const std::string element = flags != 0 ? ElementText(flags) : std::string("--");
        text.DrawText(x, y + TextRowY(4), FormatPanel("%s%13s", Zokusei().c_str(), element.c_str()));
    } else if (record.IsRing()) {
        const std::string element = ElementText(equipment.GetElement());
        text.DrawText(x, y + TextRowY(4), FormatPanel("%s%13s", Zokusei().c_str(), element.c_str()));
    }

    // Armour and the like show defense on row 6. Weapons and rings need that row for durability,
    // so their power moves up to row 5 under the label "attack".
    std::int32_t valueRow = 6;
    const char* valueKey = "defense";
    if (const char* key = DurabilityKey(record)) {
        const CCappedU16& durability = equipment.GetDurability();
        // The test for a maximum of 0 must come first, as it guards the division. The cast keeps
        // the fraction: 9 of 100 gives 0.09 and turns red, while 10 of 100 is not below 0.1 and
        // stays white.
        const bool low = durability.GetMaximum() != 0 &&
                         static_cast<double>(durability.GetCurrent()) / durability.GetMaximum() < 0.1;
        text.DrawText(x, y + TextRowY(6), LookupText(key));
        text.DrawText(x + 48, y + TextRowY(6), FormatPanel("%4d", durability.GetCurrent()), low ? kPanelRed : kPanelWhite);
        text.DrawText(x + 72, y + TextRowY(6), FormatPanel("/%4d", durability.GetMaximum()));
        valueRow = 5;
        valueKey = "attack";
    }
    text.DrawText(x, y + TextRowY(valueRow), LookupText(valueKey));
    text.DrawText(x + 78, y + TextRowY(valueRow), FormatPanel("%4d", equipment.GetPower(255)),
                  EquipmentValueColour(equipment));
}

// ---- equipment: comparison -----------------------------------------------------------------

void CEquipmentComparePanel::Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha)
{
    const CEquipmentItem& equipment = AsEquipmentItem(Item());
    const CEquipRecord& record = equipment.GetEquipRecord();
    CHero* hero = CurrentHero(player_);
    // This reference is held for the whole draw because the pointer taken from it on the next line
    // owns nothing.
    const ItemRef worn = hero != nullptr ? hero->GetEquipped(part_) : ItemRef();
    const CEquipmentItem* other = AsEquipmentItem(worn);
    CPanelText text(alpha);

    DrawEquipmentHeader(text, x, y, LookupText("equip_compare"), kPanelWhite, item_, worn);
    // A worn item implies a hero, since without one the reference above is empty. The worn item
    // can be red too, when the hero no longer meets its conditions.
    if (other != nullptr)
        text.DrawText(x, y + TextRowY(4), other->GetName(), HeroMayEquip(hero, *other) ? kPanelWhite : kPanelRed);
    else
        text.DrawText(x, y + TextRowY(4), LookupText("equip_nothing"));
    text.DrawText(x, y + TextRowY(5), LookupText("to_refining"));
    text.DrawText(x, y + TextRowY(6), equipment.GetName(), HeroMayEquip(hero, equipment) ? kPanelWhite : kPanelRed);

    const std::int32_t x1 = x + TextColumnX(1);
    std::int32_t valueRow = 6;
    const char* valueKey = "defense";
    // The layout follows the item being shown, not the worn one.
    if (const char* key = DurabilityKey(record)) {
        // Current durabilities are compared, not maxima. An item with 40 against a worn one with
        // 55 gives -15; with nothing worn the other side counts as 0 and the whole 40 shows as a
        // gain.
        const std::int32_t d = equipment.GetDurability().GetCurrent() -
                               (other != nullptr ? other->GetDurability().GetCurrent() : 0);
        text.DrawText(x1, y + TextRowY(6), LookupText(key));
        FormatSignedValue(text, 5, "", d, true, false, -1);
        text.Draw(x1 + 72, y + TextRowY(6));
        text.SetColour(kPanelWhite);
        valueRow = 5;
        valueKey = "attack";
    }
    text.DrawText(x1, y + TextRowY(valueRow), LookupText(valueKey));
    // The power difference follows the same rule: shown item minus worn item, and nothing worn
    // counts as 0.
    FormatSignedValue(text, 5, "", equipment.GetPower(255) - (other != nullptr ? other->GetPower(255) : 0), true, false,
                      -1);
    text.Draw(x1 + 72, y + TextRowY(valueRow));
}

// ---- equipment: refining -------------------------------------------------------------------

void CRefiningPanel::Rebuild()
{
    ++rebuilds_;
    const CEquipmentItem& equipment = AsEquipmentItem(Item());
    static const std::string unknown(18, '?');
    // The recipes the item reports as usable, as pointers; the full list for its base id is
    // fetched separately below, so that recipes out of reach are shown as well.
    const std::vector<const CRefiningRecord*> usable = equipment.GetRefiningRecipes(true, false);
    const auto& all = GetRefiningRecipes();
    const auto found = all.find(equipment.GetBaseId());
    const std::vector<CRefiningRecord>* recipes = found != all.end() ? &found->second : nullptr;
    // The page has room for two recipes; further ones in the table are not shown.
    for (std::size_t i = 0; i < 2; ++i) {
        // Resetting first clears names from the last rebuild, and leaves dashes wherever a recipe
        // or material is absent.
        rows_[i].fill(GetDashLine());
        available_[i] = 0;
        if (recipes == nullptr || i >= recipes->size())
            continue;
        const CRefiningRecord& recipe = (*recipes)[i];
        const CEquipRecord* result = GetEquipTable().Find(recipe.resultItem);
        // A result missing from the equipment table gets question marks rather than dashes,
        // because Draw would take a dash line for a row without a recipe.
        rows_[i][0] = result != nullptr ? result->name : unknown;
        for (std::size_t m = 0; m < 5; ++m) {
            // Material id 0 is an empty slot. An id that the tune table doesn't know is treated
            // the same and keeps its dashes.
            const CTuneRecord* material = recipe.materials[m] != 0 ? GetTuneTable().Find(recipe.materials[m]) : nullptr;
            if (material != nullptr)
                rows_[i][m + 1] = material->name;
        }
        // The match is by address, not by content, so the item's own GetRefiningRecipes has to
        // return pointers into this same table. Copies would make every recipe look unavailable.
        available_[i] = std::find(usable.begin(), usable.end(), &recipe) != usable.end() ? 1 : 0;
    }
}

void CRefiningPanel::Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha)
{
    const CEquipmentItem& equipment = AsEquipmentItem(Item());
    // The counter starts at 254, so the first draw makes it 255 and rebuilds at once; the rows
    // would otherwise be empty strings. After the reset to 0 ten draws count from 1 to 10, and the
    // eleventh rebuilds. A start at 255 would wrap to 0 and skip the first rebuild.
    if (++refresh_ > 10) {
        refresh_ = 0;
        Rebuild();
    }
    CPanelText text(alpha);
    text.DrawText(x, y, LookupText("refining_info"));

    const std::int32_t capacity = equipment.GetEffectiveCapacity();
    // Gold for capacity at the record's limit goes before blue for a bonus.
    std::uint32_t colour = kPanelWhite;
    if (capacity == equipment.GetEquipRecord().capacityLimit)
        colour = kPanelGold;
    else if (equipment.HasCapacityBonus())
        colour = kPanelBlue;
    text.DrawText(x, y + TextRowY(5), LookupText("quality"));
    text.DrawText(x + 78, y + TextRowY(5), FormatPanel("%4d", capacity), colour);
    text.DrawText(x, y + TextRowY(6), FillFormat(LookupText("_abp"), {Num(equipment.GetAbp())}));

    for (std::size_t i = 0; i < 2; ++i) {
        // Recipe 0 goes to column 2 and recipe 1 to column 3; the columns before them are left to
        // the quality and ABP lines.
        const std::int32_t column = x + TextColumnX(static_cast<std::uint32_t>(i + 2));
        const bool hasRecipe = rows_[i][0] != GetDashLine();
        const std::uint32_t resultColour = !hasRecipe ? kPanelWhite : available_[i] ? 0xff40ff60u : 0xff4080ffu;
        text.DrawText(column, y + TextRowY(1), rows_[i][0], resultColour);
        // Slot m sits on row m + 1: the result is on row 1 and the materials of slots 1 to 5 on
        // rows 2 to 6.
        for (std::size_t m = 1; m < 6; ++m)
            text.DrawText(column, y + TextRowY(static_cast<std::int32_t>(m + 1)), rows_[i][m]);
    }
}

// ---- equipment: jobs -----------------------------------------------------------------------

CEquipableJobsPanel::CEquipableJobsPanel(const ItemRef& item, CPlayerBase* player) : CInfoPanel(item, player)
{
    const CEquipRecord* record = item.empty() ? nullptr : item->AsEquipment();
    if (record == nullptr || player == nullptr)
        return;
    std::vector<std::uint8_t> jobs;
    for (const auto& [id, hero] : player->GetHeroTable()) {
        (void)id;
        if (hero.empty())
            continue;
        // Goes over the whole hero table, not just the active hero, and keeps those of the item's
        // jobs that the hero has learned.
        const std::vector<std::uint8_t> allowed = hero->FilterLearnedJobs(record->jobs);
        jobs.insert(jobs.end(), allowed.begin(), allowed.end());
    }
    // Several heroes may share a job. std::unique drops only neighbouring duplicates, so the sort
    // has to come first.
    std::sort(jobs.begin(), jobs.end());
    jobs.erase(std::unique(jobs.begin(), jobs.end()), jobs.end());
    // Jobs are dealt out across the columns: with six of them, 0 and 4 land in column 0, 1 and 5
    // in column 1, and 2 and 3 alone in theirs.
    for (std::size_t i = 0; i < jobs.size(); ++i)
        columns_[i % 4] += JobName(jobs[i]) + "\n";
}

void CEquipableJobsPanel::Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha)
{
    const CEquipRecord* record = Item().AsEquipment();
    CPanelText text(alpha);
    text.DrawText(x, y, LookupText("equipable"));
    // The whole mask, written in decimal, is the key: a mask of 3 looks up "gnd3". A mask of 0
    // draws no such text.
    if (record != nullptr && record->heroMask != 0)
        text.DrawText(x + TextColumnX(1), y, LookupText("gnd" + std::to_string(record->heroMask)));
    for (std::uint32_t k = 0; k < 4; ++k)
        if (!columns_[k].empty())
            text.DrawText(x + TextColumnX(k), y + TextRowY(2), columns_[k]);
}

// ---- the builder ---------------------------------------------------------------------------

std::vector<InfoPanelRef> BuildItemInfoText(const ItemRef& item, CPlayerBase* player)
{
    std::vector<InfoPanelRef> pages;
    if (item.empty()) {
        pages.emplace_back(new CInfoPanel(item, player));
        return pages;
    }
    switch (item->GetKind()) {
    case ITEM_NORMAL:
    case ITEM_IMPORTANT:
    case ITEM_SKILL:
    case ITEM_MAGIC:
        pages.emplace_back(new CItemTextPanel(item, player));
        break;
    case ITEM_TUNE:
        pages.emplace_back(new CTuneItemPanel(item, player));
        break;
    case ITEM_EQUIP:
        pages.emplace_back(new CEquipmentPanel(item, player));
        // The record is used without a test, so an item of kind ITEM_EQUIP must have an equipment
        // record.
        pages.emplace_back(new CEquipmentComparePanel(item, player, item->AsEquipment()->GetEquipPart()));
        pages.emplace_back(new CRefiningPanel(item, player));
        pages.emplace_back(new CEquipableJobsPanel(item, player));
        break;
    case ITEM_MOBCORE:
        pages.emplace_back(new CMobCorePanel(item, player));
        // The skill page needs the rows of a CMobCore, so an item of this kind but of another
        // class gets the first page alone.
        if (const auto* core = dynamic_cast<const CMobCore*>(item.get(0)))
            pages.emplace_back(new CTextColumnsPanel(player, item->GetName(), core->GetSkillNameRows()));
        break;
    case ITEM_RGCOMBO:
        pages.emplace_back(new CComboPanel(item, player));
        pages.emplace_back(new CComboPassivePanel(item, player));
        pages.emplace_back(new CComboCommentPanel(item, player));
        break;
    default:
        break;
    }
    return pages;
}

} // namespace thv
