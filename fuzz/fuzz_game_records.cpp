// libFuzzer harness: arbitrary bytes read as one hero, job, enemy, breakable or quest record (the
// first byte picks the parse; a hero parse may define the byte columns), or, after a first byte
// 0xFF, split at line feeds into the key and value texts of a spawn specification applied to an
// enemy record, or, after 0xFE and a capacity byte, opened as a quest table whose records are
// read through its small cache. Parsed and spawned enemies also get their stats for a level.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "framework/io/stream.h"
#include "game/data/enemy_spawn.h"
#include "game/data/enemy_tables.h"
#include "game/data/hero_tables.h"
#include "game/data/quest_table.h"
#include "game/item/equipment_item.h"
#include "game/world/combat/param_block.h"
#include "fuzz/fuzz_support.h"

namespace {

void ExerciseRecord(std::uint8_t kind, bren::CStream& stream)
{
    switch (kind % 5) {
    case 0: {
        thv::CHeroRecord hero;
        if (kind & 0x80)
            thv::HeroColumnIds().clear(); // let this record define the columns
        if (hero.Parse(stream)) {
            (void)hero.GetColumnByte(16);
            (void)hero.HasJob(255);
        }
        if (thv::HeroColumnIds().size() > 64)
            thv::HeroColumnIds().clear(); // keep the run's memory flat
        break;
    }
    case 1: {
        thv::CJobRecord job;
        if (job.Parse(stream))
            (void)job.GetEquipKindValue(kind);
        break;
    }
    case 2: {
        thv::CEnemyRecord enemy;
        if (enemy.Parse(stream)) {
            (void)thv::GetEnemyName(enemy);
            (void)thv::PickEnemyDrop(enemy, 1.0f, (kind & 0x40) != 0);
            (void)thv::FindMobCoreDropSlot(enemy);
            thv::CParamBlock block;
            thv::ApplyEnemyStats(enemy, block, kind);
        }
        break;
    }
    case 3: {
        thv::CBreakableRecord breakable;
        if (breakable.Parse(stream))
            (void)thv::CloneBreakableRecord(breakable)->TestTrapChance();
        break;
    }
    default: {
        thv::CQuestRecord quest;
        if (quest.Parse(stream)) {
            bren::ref_object<thv::CItem> reward;
            quest.DrawReward(reward, kind);
            std::string text;
            quest.DescribeRewards(text, {});
        }
        break;
    }
    }
}

void ExerciseSpawn(const std::string& text)
{
    thv::CSpawnSpec spec;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t key = text.find('\n', at);
        if (key == std::string::npos)
            break;
        std::size_t value = text.find('\n', key + 1);
        if (value == std::string::npos)
            value = text.size();
        spec[text.substr(at, key - at)] = text.substr(key + 1, value - key - 1);
        at = value + 1;
    }
    thv::CEnemyRecord record;
    record.stats = {100, 0, 20, 20, 20, 20, 20, 20, 0, 0, 0, 0, 0, 0};
    record.drops[0] = {5, 50.0f, 0};
    bren::ref_object<thv::CEnemyRecord> copy = thv::SpawnEnemy(record, &spec);
    (void)thv::PickEnemyDrop(*copy, copy->hpRate, true);
    thv::CParamBlock block;
    thv::ApplyEnemyStats(*copy, block, 255);
}

// Every key looked up twice (a parse, then a cache hit) and its neighbour, with a cache of
// capacity 0 to 8.
void ExerciseQuestList(const bren::StreamRef& stream, std::size_t capacity)
{
    thv::CQuestList list(capacity);
    (void)list.Get(1); // nothing loaded yet
    if (!list.Load(stream))
        return;
    const std::vector<std::uint32_t> ids = list.GetIds();
    for (std::size_t i = 0; i < ids.size() && i < 64; ++i) {
        const bren::ref_object<thv::CQuestRecord> quest = list.Get(ids[i]);
        if (!quest.empty())
            (void)(quest->text1.size() + quest->text2.size());
        (void)list.Get(ids[i]);
        (void)list.Get(ids[i] + 1);
    }
    list.Clear();
    (void)list.Get(1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::UseTemporaryInstallRoot("game-records");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    try {
        if (data[0] == 0xFE && size >= 2) {
            bren::StreamRef stream(new bren::CMemoryStream(data + 2, static_cast<DWORD>(size - 2), GENERIC_READ, 0));
            if (!stream->IsClosed())
                ExerciseQuestList(stream, data[1] % 9);
            return 0;
        }
        if (data[0] == 0xFF) {
            ExerciseSpawn(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
            return 0;
        }
        bren::StreamRef stream(new bren::CMemoryStream(data + 1, static_cast<DWORD>(size - 1), GENERIC_READ, 0));
        if (!stream->IsClosed())
            ExerciseRecord(data[0], *stream);
    } catch (const bren::Common::CException&) {
        // A default item list naming an ".itml" file no mount list serves ("NotFound:"); a
        // stored script length of 2 GiB or more is refused as "null".
    }
    return 0;
}
