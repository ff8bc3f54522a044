/*
 * Reads hero and job records and builds a hero's visual from its model description and equipment.
 * Hero records end in byte columns whose ids are shared by the whole table, so the record defining
 * them must be parsed before the others. Model descriptions are loaded when a visual is first
 * built, and the hero's id is noted so that ReleaseHeroModels can drop them together.
 */
#include "game/data/hero_tables.h"

#include <algorithm>

#include "framework/core/text.h"
#include "game/app/game_data.h"
#include "game/resource/media.h"
#include "game/data/enumerations.h"
#include "game/data/record_fields.h"
#include "game/data/record_scripts.h"
#include "game/item/itml_reader.h"
#include "game/item/equipment_item.h"
#include "game/player/player.h"
#include "game/world/visual/model_part_set.h"
#include "game/world/visual/vmod.h"

namespace thv {

namespace {

// The heroes whose records hold a loaded model description.
std::vector<std::int32_t>& ModelHolders()
{
    static std::vector<std::int32_t> holders;
    return holders;
}

// Empty items for the weapon, ring, shoes, glove and armor codes.
const CEquipmentMap& DefaultEquipment()
{
    static const CEquipmentMap equipment = {
        {kEquipWeapon, {}}, {kEquipRing, {}}, {kEquipShoes, {}}, {kEquipGlove, {}}, {kEquipArmor, {}}};
    return equipment;
}

} // namespace

// Shared by all hero records: filled by the first record parsed while it is empty, and cleared by
// LoadHeroTable.
std::vector<std::int32_t>& HeroColumnIds()
{
    static std::vector<std::int32_t> ids;
    return ids;
}

bool CHeroRecord::Parse(bren::CStream& stream)
{
    std::string jobCode;
    std::string itemList;
    // The order of these reads is the layout of the file; moving one would misread every field
    // after it.
    if (!fields::Read(stream, valueA) || !nameScript.ReadFrom(stream) || !fields::ReadText(stream, text1) ||
        !fields::ReadText(stream, text2) || !fields::Read(stream, defaultRptId) || !fields::ReadText(stream, picture) ||
        !fields::ReadText(stream, chapterList) || !fields::ReadText(stream, modelDescription) ||
        !fields::ReadText(stream, text5) || !fields::ReadText(stream, creationText) || !setupScript.ReadFrom(stream) ||
        !modeSetupScript.ReadFrom(stream) || !checkScript.ReadFrom(stream) || !fields::ReadText(stream, columnIdText) ||
        !fields::Read(stream, equipKey) || !fields::Read(stream, byte2) || !fields::Read(stream, byte3) ||
        !fields::Read(stream, byte4) || !fields::ReadArray(stream, allowedJobs) || !fields::ReadArray(stream, stats) ||
        !fields::Read(stream, valueC) || !fields::Read(stream, valueD) || !fields::Read(stream, sightRange) ||
        !fields::Read(stream, hearingRange) || !fields::Read(stream, viewAngle) || !fields::Read(stream, strayRange) ||
        !fields::ReadText(stream, jobCode) || !fields::Read(stream, levelCap) || !fields::ReadText(stream, itemList) ||
        !partnerScript.ReadFrom(stream))
        return false;

    std::vector<std::int32_t>& ids = HeroColumnIds();
    if (ids.empty()) {
        for (const std::string& token : bren::Tokenize(columnIdText, ",", "'\"")) {
            std::int32_t value = 0;
            // A token that is no integer still takes a place as id 0, so the ids after it stay
            // aligned with their bytes.
            if (!bren::ParseInt(token.c_str(), value))
                value = 0;
            ids.push_back(value);
        }
        columnIdText.clear();
    }
    for (std::int32_t column : ids) {
        std::uint8_t value = 0;
        if (!fields::Read(stream, value))
            return false;
        // Zero bytes are read but not stored, since GetColumnByte answers 0 for an absent column.
        // With ids 3 and 7, the bytes 0 and 5 leave only column 7 in the map.
        if (value != 0)
            columns[column] = value;
    }

    startingJob = JobFromCode(jobCode);
    // Without an item list the default weapon and ring keep the values they had.
    if (!itemList.empty()) {
        CEquipListReader list;
        list.Load(itemList);
        defaultWeapon = static_cast<std::int32_t>(list.Find(kEquipWeapon));
        defaultRing = static_cast<std::int32_t>(list.Find(kEquipRing));
    }
    return true;
}

bool CHeroRecord::IsPartnerValid(CPlayer* player)
{
    // The player is used only when there is a script, so it must not be null for a hero that has
    // one.
    if (partnerScript.IsEmpty())
        return true;
    return player->RunScript(partnerScript);
}

bool CHeroRecord::HasJob(std::uint8_t job) const
{
    return std::find(allowedJobs.begin(), allowedJobs.end(), job) != allowedJobs.end();
}

std::uint8_t CHeroRecord::GetColumnByte(std::int32_t column) const
{
    auto it = columns.find(column);
    return it == columns.end() ? 0 : it->second;
}

// Picks a part for each equipment code, then lets the model description assemble them. A null
// equipment map means the default set. The vmod is passed by reference and may be created here, in
// which case the caller receives it.
VisualRef& CHeroRecord::BuildVisual(VisualRef& out, const CEquipmentMap* equipment, VmodRef& vmod)
{
    if (model.empty()) {
        model = HmmlRef(new CHmml(modelDescription));
        // Recorded together with the load, so each loaded description is listed for
        // ReleaseHeroModels.
        ModelHolders().push_back(id);
    }
    if (equipment == nullptr) {
        equipment = &DefaultEquipment();
    } else {
        auto weapon = equipment->find(kEquipWeapon);
        if (weapon != equipment->end() && !weapon->second.empty()) {
            const CEquipmentRecord* record = EquipmentLookOf(weapon->second.get());
            // A weapon value of 0 leaves the vmod as it was, and an empty one stays empty.
            if (record != nullptr && record->vmodValue != 0) {
                if (vmod.empty())
                    vmod = VmodRef(new CVmod());
                vmod->weaponStatCode = record->vmodValue;
            }
        }
    }
    // Built after the weapon step, because it takes the vmod that step may have created.
    CModelPartSet parts(vmod);
    auto place = [&](std::uint8_t code, std::uint32_t part) {
        // Part 0 stands for no part, so the code is removed instead of set.
        if (part != 0)
            parts.Set(code, part);
        else
            parts.Remove(code);
    };
    for (const auto& [code, item] : *equipment) {
        // An item without an equipment record shows the description's own part.
        const CEquipmentRecord* record = EquipmentLookOf(item.get());
        place(code, record != nullptr ? record->modelPart : model->FindEquip(code));
    }
    // These four come from the description, and being placed last they replace anything the
    // equipment map set under the same codes.
    for (std::uint8_t code : {kEquipFace, kEquipHair, kEquipLeg, kEquipBase})
        place(code, model->FindEquip(code));
    out = model->BuildVisual(parts);
    return out;
}

bool CJobRecord::Parse(bren::CStream& stream)
{
    return fields::Read(stream, sortOrder) && fields::ReadText(stream, text1) && fields::ReadText(stream, text2) &&
           fields::ReadArray(stream, stats) && fields::ReadArray(stream, equipKinds) && fields::ReadText(stream, text3);
}

CHeroTable& GetHeroTable()
{
    static CHeroTable table;
    return table;
}

CJobTable& GetJobTable()
{
    static CJobTable table;
    return table;
}

void LoadHeroTable()
{
    CHeroTable& table = GetHeroTable();
    // The column ids are this file's: an earlier load's would misread its records.
    HeroColumnIds().clear();
    OpenTableResource("hero.tbl", table);
    // The header record goes first, so its column ids define every later record's byte columns.
    const std::int32_t header = table.IndexOf(-1);
    if (header >= 0 && !table.IsLoaded(header))
        table.LoadRecord(header);
}

void LoadJobTable() { ReadTableResource("job.tbl", GetJobTable()); }

std::string& GetHeroName(CHeroRecord& record, std::string& out, CPlayer* player)
{
    out = RunTextScript(player, record.nameScript, LookupText("name_unknown"));
    return out;
}

bool IsHeroAvailable(CPlayer& player, std::int32_t heroId)
{
    // A hero id without a record counts as available; otherwise the record's partner script
    // decides.
    CHeroRecord* record = GetHeroTable().Find(heroId);
    return record == nullptr || record->IsPartnerValid(&player);
}

// Empties the model reference of each noted hero, so the next BuildVisual loads the description
// again. Heroes are looked up by id, and one no longer in the table is skipped.
void ReleaseHeroModels()
{
    for (std::int32_t id : ModelHolders())
        if (CHeroRecord* record = GetHeroTable().Find(id))
            record->model.release();
    ModelHolders().clear();
}

} // namespace thv
