// libFuzzer harness: arbitrary bytes opened as each game table of the attack and experience
// readers (the first byte picks the table), looked up by key and read whole, as the enemy table,
// whose records go through its small cache, (first byte 0xFE) as the face table and (0xFD) as
// the alchemy table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/core/exception.h"
#include "game/data/attack_tables.h"
#include "game/data/enemy_tables.h"
#include "game/data/equip_mod_tables.h"
#include "game/data/exp_table.h"
#include "game/item/alchemy_table.h"
#include "fuzz/fuzz_support.h"

namespace {

// Open, a few lookups (including keys that are not there), the whole table, then every row.
template <typename Table>
void Exercise(const bren::StreamRef& stream)
{
    Table table;
    if (!table.Open(stream))
        return;
    for (std::int32_t i = 0; i < table.Count() && i < 16; ++i)
        table.Find(std::string(table.Records()[static_cast<std::size_t>(i)].owner));
    table.Find("sys");
    table.LoadAll();
    std::size_t names = 0;
    for (std::int32_t i = 0; i < table.Count(); ++i)
        if (table.IsLoaded(i))
            names += table.Records()[static_cast<std::size_t>(i)].attackName.size();
    (void)names;
}

// Every key looked up twice (a parse, then a cache hit) and its neighbour, with a cache of
// capacity 0 to 8.
void ExerciseEnemies(const bren::StreamRef& stream, std::int32_t capacity)
{
    thv::CEnemyTable table(capacity);
    if (!table.Load(stream))
        return;
    const std::vector<std::uint32_t> keys = table.GetKeys();
    for (std::size_t i = 0; i < keys.size() && i < 64; ++i) {
        bren::ref_object<thv::CEnemyRecord> record = table.Find(keys[i]);
        if (!record.empty())
            (void)thv::GetEnemyName(*record);
        (void)table.Find(keys[i]);
        (void)table.Find(keys[i] + 1);
    }
    table.Reset();
    (void)table.Find(1);
}

void ExerciseExp(const bren::StreamRef& stream)
{
    thv::CExpTable table;
    if (!table.Open(stream))
        return;
    for (int level : {0, 1, 50, 99, 255})
        table.Find(static_cast<std::uint8_t>(level));
    if (table.LoadAll()) {
        std::uint64_t sum = 0;
        for (const thv::CExpRecord& r : table.Records())
            sum += r.value;
        (void)sum;
    }
}

// The talk portrait's lookups: the asked emotion, else "em00"; a damaged record reads as missing.
void ExerciseFaces(const bren::StreamRef& stream)
{
    thv::CFaceEmotionTable table;
    if (!table.Open(stream))
        return;
    std::size_t length = 0;
    for (const char* name : {"em01", "em00", "em99", ""}) {
        const thv::CFaceEmotionRecord* record = table.Find(name);
        if (!record)
            record = table.Find("em00");
        if (record)
            length += record->text1.size() + record->text2.size();
    }
    for (std::int32_t i = 0; i < table.Count() && i < 16; ++i)
        (void)table.Find(table.Records()[static_cast<std::size_t>(i)].name);
    (void)length;
}

// Every source looked up, its result followed one step, then the whole table.
void ExerciseAlchemy(const bren::StreamRef& stream)
{
    thv::CAlchemyTable table;
    if (!table.Open(stream))
        return;
    std::uint64_t sum = 0;
    for (std::int32_t i = 0; i < table.Count() && i < 32; ++i) {
        const std::uint32_t source = table.Records()[static_cast<std::size_t>(i)].source;
        if (const thv::CAlchemyRecord* record = table.Find(source)) {
            sum += record->result;
            (void)table.Find(record->result);
        }
    }
    (void)table.Find(0xFFFFFFFFu);
    table.LoadAll();
    (void)sum;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::UseTemporaryInstallRoot("game-tables"); // table reports go to a log there
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    bren::StreamRef stream(new bren::CMemoryStream(data + 1, static_cast<DWORD>(size - 1), GENERIC_READ, 0));
    if (stream->IsClosed())
        return 0;
    try {
        if (data[0] == 0xFE) {
            ExerciseFaces(stream);
            return 0;
        }
        if (data[0] == 0xFD) {
            ExerciseAlchemy(stream);
            return 0;
        }
        switch (data[0] % 6) {
        case 0: Exercise<thv::CAttackHitTable>(stream); break;
        case 1: Exercise<thv::CAttackEffectTable>(stream); break;
        case 2: Exercise<thv::CAttackSoundTable>(stream); break;
        case 3: Exercise<thv::CAttackVoiceTable>(stream); break;
        case 4: ExerciseExp(stream); break;
        default: ExerciseEnemies(stream, data[0] / 6 % 9); break;
        }
    } catch (const bren::Common::CException&) {
        // An ".acml" action text names a file that no mount list serves here: "NotFound:".
    }
    return 0;
}
