/*
 * Reads the job skills and passives, and answers which of them a job learns within a range of
 * levels. While a table is read, each record files its own key in that table's per-job index, so
 * the indexes are emptied before a load and filled by parsing alone. Queries go to the index and
 * return keys, which the caller looks up in the matching table.
 */
#include "game/data/job_skill_tables.h"

#include "framework/core/text.h"
#include "game/data/record_fields.h"
#include "game/resource/media.h"
#include "game/world/action/acml.h"

namespace thv {

namespace {

void Collect(const CJobLevelIndex& index, std::int32_t job, std::uint8_t low, std::uint8_t high,
             std::vector<std::uint32_t>& out)
{
    // Checked while still signed, so that a negative job cannot become a huge index.
    if (job < 0 || job >= kJobCount)
        return;
    CollectKeysInLevelRange(index[static_cast<std::size_t>(job)], low, high, out);
}

} // namespace

CJobSkillTable& GetJobSkillTable()
{
    static CJobSkillTable table;
    return table;
}

CPassiveTable& GetPassiveTable()
{
    static CPassiveTable table;
    return table;
}

CJobLevelIndex& GetJobSkillIndex()
{
    static CJobLevelIndex index;
    return index;
}

CJobLevelIndex& GetPassiveIndex()
{
    static CJobLevelIndex index;
    return index;
}

bool ReadJobLevelList(bren::CStream& stream, std::uint32_t key, std::uint8_t& unlisted, CJobLevelIndex& index)
{
    unlisted = 1;
    for (std::size_t job = 0; job < index.size(); ++job) {
        std::uint8_t level = 0;
        if (!fields::Read(stream, level))
            return false;
        // The position of the byte is the job: bytes 0, 5, 0 and so on append (5, key) to the list
        // of job 1 only.
        if (level != 0) {
            unlisted = 0;
            index[job].emplace_back(level, key);
        }
    }
    return true;
}

void CollectKeysInLevelRange(const CJobLevelList& list, std::uint8_t low, std::uint8_t high,
                             std::vector<std::uint32_t>& out)
{
    // The list is in parse order, not sorted by level, so the whole of it is scanned. For 3..5,
    // the levels 5, 9, 3 yield the first and third keys.
    for (const auto& [level, key] : list)
        if (level >= low && level <= high)
            out.push_back(key);
}

void GetJobSkillsInRange(std::int32_t job, std::uint8_t low, std::uint8_t high, std::vector<std::uint32_t>& out)
{
    Collect(GetJobSkillIndex(), job, low, high, out);
}

void GetPassivesInRange(std::int32_t job, std::uint8_t low, std::uint8_t high, std::vector<std::uint32_t>& out)
{
    Collect(GetPassiveIndex(), job, low, high, out);
}

bool CJobSkillRecord::Parse(bren::CStream& stream)
{
    using namespace fields;
    std::string actionText;
    std::string kindText;
    if (!(Read(stream, value1) && ReadText(stream, text1) && Read(stream, byte1) && ReadText(stream, actionText) &&
          Read(stream, value2) && Read(stream, value3) && Read(stream, value4) && Read(stream, range) &&
          Read(stream, angle) && ReadText(stream, kindText) && ReadText(stream, text2)))
        return false;
    // Without a kind text the skill gets bit 0 alone rather than an empty mask.
    kinds = kindText.empty() ? 1u : SkillKindMask(kindText);
    // A skill whose action file does not load is read but filed under no job: never offered.
    bool offered = true;
    if (!actionText.empty()) {
        if (bren::HasSuffixNoCase(actionText, "acml")) {
            action = LoadActionFile(actionText, "js.tbl " + std::to_string(id));
            offered = !action.empty();
        } else {
            // Any other text is no file to load: an action made from an empty string just carries
            // it as its name, and the skill is still offered.
            action = bren::ref_object<CAcml>(new CAcml(std::string()));
            action->SetName(actionText);
        }
        // A cast cursor aims the skill: its reach, all around.
        if (!action.empty() && action->GetCast() >= 0) {
            // This replaces the range and angle read from the record above.
            range = action->GetRange();
            angle = 180.0f;
        }
    }
    // The job bytes are read even for a skill that is not offered, since they belong to the record
    // and set unlisted. Its pairs go into a local index that is dropped on return, so unlisted can
    // be 0 while no job's list holds the skill.
    CJobLevelIndex unfiled;
    return ReadJobLevelList(stream, id, unlisted, offered ? GetJobSkillIndex() : unfiled);
}

bool CPassiveRecord::Parse(bren::CStream& stream)
{
    using namespace fields;
    // The reads run left to right in file order and stop at the first that fails. The job list
    // comes last, so a passive is filed only once its other fields have been read; id must already
    // be set by then.
    return Read(stream, value1) && ReadText(stream, text1) && ReadText(stream, text2) && Read(stream, byte1) &&
           Read(stream, byte2) && Read(stream, amount) && ReadJobLevelList(stream, id, unlisted, GetPassiveIndex());
}

void LoadPassiveTable()
{
    // Each record files itself as it parses; a second load (tests) starts over.
    for (CJobLevelList& list : GetPassiveIndex())
        list.clear();
    CPassiveTable& table = GetPassiveTable();
    ReadTableResource("ps.tbl", table);
}

void LoadJobSkillTable()
{
    // Without this a second load would leave each offered skill in its lists twice.
    for (CJobLevelList& list : GetJobSkillIndex())
        list.clear();
    CJobSkillTable& table = GetJobSkillTable();
    ReadTableResource("js.tbl", table);
}

} // namespace thv
