/*
 * Draws info pages for mob cores, registered combos and heroes at a given position and opacity.
 * Each Draw makes a CPanelText for the alpha and places strings by the shared row and column
 * offsets. The combo's first two pages compose their longer texts in the constructor, so drawing
 * only places them, while the other pages read their values on each draw. Pages that need a core,
 * a combo record or a hero throw a null pointer exception without one; a hero page without a
 * character just draws less.
 */
#include "game/item/core_panels.h"

#include <bitset>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "game/data/enemy_tables.h"
#include "game/data/hero_tables.h"
#include "game/data/job_skill_tables.h"
#include "game/data/region_tables.h"
#include "game/item/combo_item.h"
#include "game/item/item_tables.h"
#include "game/item/mob_core.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/sub_player.h"
#include "game/world/arena/arena_group.h"
#include "game/world/characters/character.h"

namespace thv {

namespace {

// Base and bonus are summed here, so callers add one number to the enemy's own value.
std::int32_t EntryTotal(const CStatItem& item, std::uint32_t flag)
{
    const CItemStatEntry& entry = EntryForFlagBit(item.GetStats(), flag);
    return entry.base + entry.bonus;
}

// Gives the combo pages a reference they can use unchecked; an item that is not a registered combo
// ends in the exception.
const CComboRecord& ComboRecordOf(const CItem& item)
{
    const CComboRecord* record = item.AsRegisteredCombo();
    if (record == nullptr)
        throw bren::Common::CNullPointerException("null");
    return *record;
}

// The user whose scripts name heroes (a sub-player's shared user).
CPlayer* ScriptUser(CPlayerBase* player)
{
    // A plain player is its own script user; a sub-player without a shared user, any other kind of
    // player and a null pointer all give null, which the caller passes on to GetHeroName.
    if (auto* user = dynamic_cast<CPlayer*>(player))
        return user;
    if (auto* sub = dynamic_cast<CSubPlayer*>(player))
        return sub->GetShared().empty() ? nullptr : sub->GetShared().get(0);
    return nullptr;
}

// The member pointer picks which text to return, so one lookup serves the skill, magic and job
// skill tables. The reference points into the found record, or to the dash line for an id the
// table lacks.
template <typename Table>
const std::string& NameIn(Table& table, std::uint32_t id, const std::string Table::RecordType::*field)
{
    const auto* record = table.Find(id);
    return record != nullptr ? record->*field : GetDashLine();
}

} // namespace

// ---- mob cores -----------------------------------------------------------------------------

void CMobCorePanel::Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha)
{
    const auto* core = dynamic_cast<const CMobCore*>(&Item());
    if (core == nullptr)
        throw bren::Common::CNullPointerException("null");
    const CEnemyRecord& enemy = core->GetMobCoreRecord().GetEnemy();
    const std::string& keyFormat = LookupText("_mc_key");
    CPanelText text(alpha);

    text.DrawText(x, y, core->GetName());
    // An empty key is shown as twelve dashes, so the key line is still filled in.
    const std::string key = core->GetKey().empty() ? std::string(12, '-') : core->GetKey();
    text.DrawText(x, y + TextRowY(1), FillTextFormat(keyFormat, key));

    // The core's own HP entry is added to the enemy's value first, so the number and the rank
    // letter below come from the same total.
    const std::int32_t hp = enemy.stats[0] + EntryTotal(*core, kMobCoreHpFlag);
    // The last field right-aligns ")" in three columns, leaving two blanks after "(" for the rank
    // letter, which is drawn separately to have its own colour. Name (8), number (5) and bracket
    // (1) make 14 characters before the gap, which matches the offset 84 at 6 per character. A
    // changed format needs a changed offset.
    text.DrawText(x, y + TextRowY(4),
                  FormatPanel("%-8s%5d(%*s", "HP", LevelScaledValueTimesTen(static_cast<float>(hp), 30), 3, ")"));
    const char* rankLetter = RankLetter(hp, true);
    text.DrawText(x + 84, y + TextRowY(4), FormatPanel("%2s", rankLetter), RankColour(rankLetter));

    text.DrawText(x, y + TextRowY(5), FormatPanel("%-12s%5d", "IP", enemy.stats[1] + EntryTotal(*core, kMobCoreIpFlag)));
    const std::int32_t rank = EntryTotal(*core, kMobCoreRankFlag);
    // A rank below 1 is shown as "---", padded to the same five columns as a number so the right
    // edge stays aligned.
    text.DrawText(x, y + TextRowY(6),
                  rank >= 1 ? FormatPanel("%-12s%5d", "Rank", rank) : FormatPanel("%-12s%5s", "Rank", "---"));

    text.DrawText(x + TextColumnX(1), y + TextRowY(5), LookupText("shift"));
    // An enemy whose shift id is not in the table keeps the heading with nothing under it.
    if (const CShiftRecord* shift = GetShiftTable().Find(enemy.shiftId))
        text.DrawText(x + TextColumnX(1) + 6, y + TextRowY(6), shift->name);

    DrawItemAttributeGroup(text, item_, 0, x + TextColumnX(2), y + TextRowY(1));
    DrawItemAttributeGroup(text, item_, 2, x + TextColumnX(3), y + TextRowY(1));
}

// The title takes row 0, so entry k goes to row k + 1. An empty entry draws nothing but keeps its
// row: "A", "", "B" appear in rows 1 and 3.
void CTextColumnsPanel::Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha)
{
    CPanelText text(alpha);
    text.DrawText(x, y, title_);
    const auto n = static_cast<std::uint32_t>(columns_.size());
    for (std::uint32_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < columns_[i].size(); ++k)
            if (!columns_[i][k].empty())
                text.DrawText(x + ColumnXOf(i, n), y + TextRowY(static_cast<std::int32_t>(k + 1)), columns_[i][k]);
}

// ---- registered combos ---------------------------------------------------------------------

CComboPanel::CComboPanel(const ItemRef& item, CPlayerBase* player) : CInfoPanel(item, player)
{
    // Fetched first, so an item without a combo record throws before any column is built.
    const CComboRecord& r = ComboRecordOf(Item());
    const std::string& free = LookupText("rgc_free");
    if (r.GetWeapon() == 9)
        weapon_ = LookupText("weapon") + free;
    else
        weapon_ = LookupText(WeaponKindName(r.GetWeapon()));
    // Three bits set stand for no single element, so the heading uses the free text instead of an
    // element name. CComboItem::Matches skips its ring check by the same rule, and the two must
    // agree.
    if (std::bitset<32>(r.GetRing()).count() == 3)
        ring_ = LookupText("ring") + free;
    else
        ring_ = LookupText(std::string("atrib_") + ElementName(r.GetRing())) + LookupText("zokusei") +
                LookupText("ring");
    job_ = JobName(r.GetJob());
    // Each column is its heading and five lines joined by line breaks. Unknown ids still add a
    // dash line, so a slot stays on the same row in all three columns.
    for (std::size_t i = 0; i < 5; ++i) {
        weapon_ += "\n" + NameIn(GetSkillTable(), r.GetWeaponSkills()[i], &CSkillRecord::name);
        ring_ += "\n" + NameIn(GetMagicTable(), r.GetMagic()[i], &CMagicRecord::name);
        job_ += "\n" + NameIn(GetJobSkillTable(), r.GetJobSkills()[i], &CJobSkillRecord::text1);
    }
}

void CComboPanel::Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha)
{
    const CComboRecord& r = ComboRecordOf(Item());
    const std::string& hitFormat = LookupText("_rgc_hit");
    const std::string& damageFormat = LookupText("_rgc_dmg");
    CPanelText text(alpha);
    text.DrawText(x, y, r.GetDisplayName());
    // Set beforehand, so a hero id missing from the table is drawn as the unknown name.
    std::string heroName = LookupText("name_unknown");
    if (CHeroRecord* hero = GetHeroTable().Find(r.GetHero()))
        GetHeroName(*hero, heroName, ScriptUser(player_));
    text.DrawText(x + TextColumnX(1), y, heroName);
    text.DrawText(x + TextColumnX(2), y, FillTextFormatArgs(hitFormat, {std::to_string(r.GetHits())}));
    text.DrawText(x + TextColumnX(3), y, FillTextFormatArgs(damageFormat, {std::to_string(r.GetDamage())}));
    text.DrawText(x, y + TextRowY(1), weapon_);
    text.DrawText(x + TextColumnX(1), y + TextRowY(1), ring_);
    text.DrawText(x + TextColumnX(2), y + TextRowY(1), job_);
}

CComboPassivePanel::CComboPassivePanel(const ItemRef& item, CPlayerBase* player)
    : CInfoPanel(item, player), text_(LookupText("ps"))
{
    std::size_t count = 0;
    // Ids missing from the table are skipped before they are counted, so they leave no gap in the
    // rows of four.
    for (std::uint32_t id : ComboRecordOf(Item()).GetPassives()) {
        const CPassiveRecord* passive = GetPassiveTable().Find(id);
        if (passive == nullptr)
            continue;
        // The break comes before the 1st, 5th, 9th name and so on: six passives give a line of
        // four and a line of two, both below the heading.
        if (count++ % 4 == 0)
            text_ += "\n";
        // Short names are padded to ten bytes to line up: a six-byte name gets four blanks. The
        // size check also keeps the unsigned subtraction from wrapping round.
        text_ += passive->text1;
        // A name of ten bytes or more gets no blanks after it.
        if (passive->text1.size() < 10)
            text_.append(10 - passive->text1.size(), ' ');
    }
}

void CComboPassivePanel::Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha)
{
    CPanelText text(alpha);
    text.DrawText(x, y, text_);
}

void CComboCommentPanel::Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha)
{
    const CComboRecord& r = ComboRecordOf(Item());
    const std::string& format = LookupText("_rgc2");
    CPanelText text(alpha);
    text.DrawText(x, y,
                  FillTextFormatArgs(format, {r.GetAuthor(), FormatDateTime(static_cast<std::time_t>(r.GetDate()))}));
    // Wrapped at 74 with line breaks inserted, so one call draws the whole comment, starting at
    // row 3 below the author and date. An empty comment shows the "comment_empty" text.
    text.DrawText(x + 12, y + TextRowY(3), bren::WrapText(r.GetDisplayComment(), 74, "\n"));
}

// ---- a hero's equipment --------------------------------------------------------------------

CHero& CHeroInfoPanel::Hero() const
{
    // The draw methods call this before they draw anything, so a page without a hero throws with
    // nothing placed.
    if (hero_.empty())
        throw bren::Common::CNullPointerException("null");
    return *hero_;
}

void CHeroEquipmentPanel::Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha)
{
    CHero& hero = Hero();
    CPanelText text(alpha);
    text.DrawText(x, y, hero.GetName());
    // The order here is the drawing order: part 80 lands in row 2 and part 50 in row 6. The loop's
    // bound of 5 must follow the array's length.
    static const std::uint8_t parts[] = {80, 90, 30, 40, 50};
    for (std::int32_t i = 0; i < 5; ++i) {
        const ItemRef worn = hero.GetEquipped(parts[i]);
        text.DrawText(x, y + TextRowY(i + 2), worn.empty() ? GetDashLine() : worn->GetName());
    }
    // Without a character there is no parameter block to read, so the page ends after the names.
    if (character_.empty())
        return;
    CParamBlock& block = character_->GetParamBlock();
    DrawParamAttributeGroup(text, x + TextColumnX(2), y + TextRowY(1), 1, "%", block);
    DrawParamAttributeGroup(text, x + TextColumnX(3), y + TextRowY(1), 3, "%", block);
}

void CPartnerStatsInfoLine::Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha)
{
    CHero& hero = Hero();
    CPanelText text(alpha);
    text.DrawText(x, y, hero.GetName());
    text.DrawText(x, y + TextRowY(4), JobName(hero.GetJob()));
    text.DrawText(x, y + TextRowY(5), FormatPanel("%-14s%3d", "Lv", hero.GetEffectiveJobLevel()));
    // Name, job and level come from the hero; everything below needs the character's parameter
    // block.
    if (character_.empty())
        return;
    CParamBlock& block = character_->GetParamBlock();
    const CParamSlot& hp = block.GetSlot(kStatHp);
    text.DrawText(x, y + TextRowY(6), FormatPanel("%-8s%4d/%4d", "HP", hp.current, block.GetEffective(kStatHp)));
    // Text keys are stored rather than the looked-up words, so the labels are fetched again on
    // each draw although the array is built once.
    static const std::pair<const char*, std::uint32_t> values[] = {{"physical_atk", kStatPhysicalAtk},
                                                                   {"physical_def", kStatPhysicalDef},
                                                                   {"magic_atk", kStatMagicAtk},
                                                                   {"magic_def", kStatMagicDef}};
    // The four values fill rows 3 to 6 of the second column, so the last one shares its row with
    // the HP line.
    for (std::int32_t i = 0; i < 4; ++i)
        text.DrawText(x + TextColumnX(1), y + TextRowY(3 + i),
                      FormatPanel("%-13s%4d", LookupText(values[i].first).c_str(), block.GetEffective(values[i].second)));
    DrawParamAttributeGroup(text, x + TextColumnX(2), y + TextRowY(1), 0, " ", block);
    DrawParamAttributeGroup(text, x + TextColumnX(3), y + TextRowY(1), 2, "%", block);
}

} // namespace thv
