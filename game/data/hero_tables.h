#pragma once
// The hero table "hero.tbl" (every hero a player can own: name script, model description, jobs,
// base stats, per-hero byte columns) and the job table "job.tbl" (the 30 jobs' stat modifiers and
// equipment-kind values), with what lives with a hero record: its display name, the partner and
// job checks, its visual from model description and equipment, and a hero character's stats.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/script/script_chunk.h"
#include "game/data/record_table.h"
#include "game/world/visual/hmml.h"

namespace thv {

class CHero;
class CItem;
class CParamBlock;
class CPlayer;

// Equipment code -> equipped item (an empty handle for none): 80 weapon, 90 ring, 30 armor,
// 40 glove, 50 shoes.
using CEquipmentMap = std::map<std::uint8_t, bren::ref_object<CItem>>;

enum : std::uint8_t {
    kEquipHair = 10,
    kEquipFace = 20,
    kEquipArmor = 30,
    kEquipGlove = 40,
    kEquipShoes = 50,
    kEquipWeapon = 80,
    kEquipRing = 90,
    kEquipLeg = 100,
    kEquipBase = 110,
};

struct CHeroRecord {
    std::int32_t id = 0; // key; -1 is the header record
    std::uint32_t valueA = 0;
    std::string text1;
    std::string text2;
    std::uint32_t defaultRptId = 0;
    std::string picture;
    std::string chapterList; // ".scml"
    std::string modelDescription; // ".hmml"
    std::string text5;
    std::string creationText;
    bren::CScriptChunk setupScript;     // modes other than 2, 3, 4 and 6
    bren::CScriptChunk modeSetupScript; // modes 2, 3, 4 and 6
    bren::CScriptChunk checkScript;
    std::string columnIdText; // emptied once it has defined the byte columns
    std::uint8_t equipKey = 0;
    std::uint8_t byte2 = 0;
    std::uint8_t byte3 = 0;
    std::uint8_t byte4 = 0;
    std::array<std::uint8_t, 4> allowedJobs{};
    // [0] hp coefficient, [2..7] str..men, [8..13] fire..dark, [14..19] mob1..mob6,
    // [20..25] r_fire..r_dark
    std::array<std::int16_t, 26> stats{};
    std::uint32_t valueC = 0; // behaviour flags
    std::uint32_t valueD = 0; // behaviour flags 2
    float sightRange = 0.0f;   // value E
    float hearingRange = 0.0f; // value F
    float viewAngle = 0.0f;    // value G, degrees
    float strayRange = 0.0f;   // value H
    std::uint8_t startingJob = 255;
    std::uint8_t levelCap = 0;
    std::int32_t defaultWeapon = 0;
    std::int32_t defaultRing = 0;
    bren::CScriptChunk partnerScript;
    std::map<std::int32_t, std::uint8_t> columns; // only non-zero bytes
    HmmlRef model; // loaded on the first BuildVisual
    bren::CScriptChunk nameScript;

    bool Parse(bren::CStream& stream);
    // True for an empty partner-validity script, without running anything.
    bool IsPartnerValid(CPlayer* player);
    bool HasJob(std::uint8_t job) const;
    std::uint8_t GetColumnByte(std::int32_t column) const;
    // The hero's visual from its description and the equipment (none: the default equipment).
    VisualRef& BuildVisual(VisualRef& out, const CEquipmentMap* equipment, VmodRef& vmod);
};

struct CJobRecord {
    std::uint8_t job = 0; // key
    std::uint8_t sortOrder = 0;
    std::string text1;
    std::string text2;
    // [0] hp coefficient, [2..7] str..men
    std::array<std::int16_t, 8> stats{};
    // kinds 0-8, then [9] for every other kind; 255 none
    std::array<std::uint8_t, 10> equipKinds{};
    std::string text3;

    bool Parse(bren::CStream& stream);
    std::uint8_t GetEquipKindValue(std::uint8_t kind) const { return equipKinds[kind > 8 ? 9 : kind]; }
};

class CHeroTable : public CRecordTable<CHeroRecord, &CHeroRecord::id> {};
class CJobTable : public CRecordTable<CJobRecord, &CJobRecord::job> {};

CHeroTable& GetHeroTable();
CJobTable& GetJobTable();
// The byte-column ids, defined by the first record since the table's last load that lists any.
std::vector<std::int32_t>& HeroColumnIds();

// Open the table ("NotFound:" thrown when missing, "Failed Load:" logged when refused); the hero
// table parses its header record (-1) at once, so its column ids hold for every later record.
void LoadHeroTable();
// Opens "job.tbl" and reads every record at once (the same reports).
void LoadJobTable();

// The name script's text; the text of "name_unknown" when the script is empty or fails.
std::string& GetHeroName(CHeroRecord& record, std::string& out, CPlayer* player);
// Whether the hero of the id may be a partner: its record's partner condition run as the
// player's script; true without a condition, and for an id the table does not hold.
bool IsHeroAvailable(CPlayer& player, std::int32_t heroId);
// Drops the model description of every hero that loaded one.
void ReleaseHeroModels();
// A hero character's stats for the level, job and equipment; the hero's passives count when given.
void ComputeHeroParams(const CHeroRecord& record, CParamBlock& block, std::uint8_t level, std::uint8_t job,
                       const CEquipmentMap& equipment, CHero* hero);

} // namespace thv
