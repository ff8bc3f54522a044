// libFuzzer harness: arbitrary bytes read as one record of each start-up table (the first byte
// picks the record type), and as an environment effect descriptor stepped for a few frames.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "framework/core/exception.h"
#include "framework/io/stream.h"
#include "game/data/equip_mod_tables.h"
#include "game/data/item_set_table.h"
#include "game/data/job_skill_tables.h"
#include "game/data/map_table.h"
#include "game/data/refining_table.h"
#include "game/data/region_tables.h"
#include "game/data/rpt_tables.h"
#include "game/world/env_effect.h"
#include "fuzz/fuzz_support.h"

namespace {

// Uses the first input byte to choose what the remaining bytes are parsed as. The value 0xFF takes
// them as the text of an environment effect, which is stepped if it turns out to be snow; any
// other value picks one of eleven record types by remainder. Read does the record parsing and
// reports success through a flag, which only the equipment rule case goes on to use. The job skill
// and passive indexes are shared between runs, so they are emptied after each parse.
template <typename Record>
Record Read(bren::CStream& stream, bool& ok)
{
    Record record;
    ok = record.Parse(stream);
    return record;
}

// A viewer that never moves: only its id varies, while position, facing and reference point are
// constants.
class Viewer : public thv::CViewer {
public:
    explicit Viewer(std::uint32_t id) : id_(id) {}
    std::uint32_t GetViewerId() const override { return id_; }
    void GetTransform(D3DXVECTOR3& position, D3DXVECTOR3& facing) const override
    {
        position = D3DXVECTOR3(1.0f, 2.0f, 3.0f);
        facing = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    }
    D3DXVECTOR3 GetReferencePoint() const override { return D3DXVECTOR3(0.0f, 1.0f, 0.0f); }

private:
    std::uint32_t id_;
};

void ExerciseEnvEffect(const std::uint8_t* data, std::size_t size)
{
    std::unique_ptr<thv::CEnvEffect> effect(thv::ParseEnvEffect(std::string(reinterpret_cast<const char*>(data), size)));
    auto* snow = dynamic_cast<thv::CSnowEnvEffect*>(effect.get());
    // The cast gives null both when nothing was parsed and when the effect is of another kind. A
    // burst of exactly 64 is still stepped.
    if (snow == nullptr || snow->GetParams().burstCount > 64)
        return; // a large burst only spawns more of the same
    thv::CScene scene;
    // The empty reference in the middle makes each step meet a missing viewer between two present
    // ones.
    const thv::CViewerList viewers = {bren::ref_object<thv::CViewer>(new Viewer(1)),
                                      bren::ref_object<thv::CViewer>(), bren::ref_object<thv::CViewer>(new Viewer(2))};
    // The same effect and scene serve all four steps, so later frames work on what earlier ones
    // left behind.
    for (int frame = 0; frame < 4; ++frame)
        snow->Step(scene, viewers);
}

void ExerciseRecord(std::uint8_t kind, bren::CStream& stream)
{
    bool ok = false;
    // For example, 14 % 11 = 3 selects the equipment rule, and 254 % 11 = 1 a job skill. Only
    // remainder 10 reaches the default.
    switch (kind % 11) {
    case 0: Read<thv::CMapRecord>(stream, ok); break;
    case 1:
        Read<thv::CJobSkillRecord>(stream, ok);
        thv::GetJobSkillIndex() = {}; // each parse files its jobs: keep the run's memory flat
        break;
    case 2:
        Read<thv::CPassiveRecord>(stream, ok);
        thv::GetPassiveIndex() = {};
        break;
    case 3: {
        const thv::CEquipModRecord rule = Read<thv::CEquipModRecord>(stream, ok);
        // Matching needs a parsed rule. The profiles are filled from the rule's own margin and
        // bonuses, so numbers from the input appear on both sides of the match.
        if (ok) {
            const std::array<thv::CStatProfile, 3> profiles = {
                thv::MakeStatProfile(0, {rule.margin, 1, 2, 3, 4, 5}),
                thv::MakeStatProfile(1, {rule.bonuses[0], rule.bonuses[1], 0, 0, 0, 0}),
                thv::MakeStatProfile(2, {rule.bonuses[2], rule.bonuses[3], 0, 0, 0, 0})};
            (void)rule.Matches(profiles);
        }
        break;
    }
    case 4: Read<thv::CFaceEmotionRecord>(stream, ok); break;
    case 5: Read<thv::CRptRecord>(stream, ok); break;
    case 6: Read<thv::CWaypointRecord>(stream, ok); break;
    case 7: Read<thv::CRefiningRecord>(stream, ok); break;
    case 8: Read<thv::CRegionRecord>(stream, ok); break;
    case 9: Read<thv::CShiftRecord>(stream, ok); break;
    default: Read<thv::CItemSetEntry>(stream, ok); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const auto root = fuzzsupport::UseTemporaryInstallRoot("start-tables");
    // The temporary stream closes at the end of the statement, so the settings are on disk before
    // the first input runs.
    std::ofstream(root / "setting.ini") << "[CurrentSetting]\nEnvEffect=true\n";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The selector byte must exist; a one-byte input then gives an empty payload.
    if (size < 1)
        return 0;
    try {
        if (data[0] == 0xFF) {
            ExerciseEnvEffect(data + 1, size - 1);
            return 0;
        }
        bren::StreamRef stream(new bren::CMemoryStream(data + 1, static_cast<DWORD>(size - 1), GENERIC_READ, 0));
        if (!stream->IsClosed())
            ExerciseRecord(data[0], *stream);
    } catch (const bren::Common::CException&) {
        // An ".acml" action names a file no mount list serves here ("NotFound:"); a stored
        // script length of 2 GiB or more is refused as "null".
    }
    return 0;
}
