#pragma once
// What a hero learns through its jobs: the job skills "js.tbl" and the passives "ps.tbl", both
// read whole at start-up. Each record lists, for each of the 30 jobs, the job level at which a
// hero of that job learns it (0 never); those lists are gathered into one per-job index per
// table while the records parse.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/data/enumerations.h"
#include "game/data/record_table.h"

namespace thv {

class CAcml;

// Per job, (level, key) pairs in the order the records parsed.
using CJobLevelList = std::vector<std::pair<std::uint8_t, std::uint32_t>>;
using CJobLevelIndex = std::array<CJobLevelList, kJobCount>;

struct CJobSkillRecord {
    std::uint32_t id = 0;
    std::uint32_t value1 = 0;
    std::string text1; // the skill's name
    std::uint8_t byte1 = 0;
    bren::ref_object<CAcml> action; // empty without action; shared by copies
    std::uint16_t value2 = 0;
    std::uint16_t value3 = 0;
    std::int32_t value4 = 0; // frames
    float range = 0.0f;
    float angle = 0.0f;
    std::uint32_t kinds = 0; // SkillKindMask bits
    std::string text2;
    std::uint8_t unlisted = 0; // 1 when no job grants the skill

    bool Parse(bren::CStream& stream);
};

struct CPassiveRecord {
    std::uint32_t id = 0;
    std::uint32_t value1 = 0;
    std::string text1; // the passive's name
    std::string text2;
    std::uint8_t byte1 = 0;
    std::uint8_t byte2 = 0; // cost in points
    float amount = 0.0f;
    std::uint8_t unlisted = 0;

    bool Parse(bren::CStream& stream);
};

class CJobSkillTable : public CRecordTable<CJobSkillRecord, &CJobSkillRecord::id> {};
class CPassiveTable : public CRecordTable<CPassiveRecord, &CPassiveRecord::id> {};

CJobSkillTable& GetJobSkillTable();
CPassiveTable& GetPassiveTable();
CJobLevelIndex& GetJobSkillIndex();
CJobLevelIndex& GetPassiveIndex();

// Open ("NotFound:" thrown when missing, "Failed Load:" logged when refused) and read whole;
// the tables keep their streams.
void LoadPassiveTable();
void LoadJobSkillTable();

// Reads the 30 job bytes: unlisted 1 when all are 0; (level, key) appended to the index's list
// of each granting job. False at a short read (pairs already appended stay).
bool ReadJobLevelList(bren::CStream& stream, std::uint32_t key, std::uint8_t& unlisted, CJobLevelIndex& index);
// Appends the keys of the pairs whose level lies in low..high, in list order.
void CollectKeysInLevelRange(const CJobLevelList& list, std::uint8_t low, std::uint8_t high,
                             std::vector<std::uint32_t>& out);
// Nothing for a job outside 0..29 (the unknown job 255 among them).
void GetJobSkillsInRange(std::int32_t job, std::uint8_t low, std::uint8_t high, std::vector<std::uint32_t>& out);
void GetPassivesInRange(std::int32_t job, std::uint8_t low, std::uint8_t high, std::vector<std::uint32_t>& out);

} // namespace thv
