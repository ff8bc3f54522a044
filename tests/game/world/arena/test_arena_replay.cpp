// The headless bout fights to the same end, bit for bit, on every seed of a table: a faster
// collision or rounding path must not move any fighter by one float step.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>

#include "framework/app/task_manager.h"
#include "framework/sound/dsound8.h"
#include "game/world/arena/arena_scene.h"
#include "game/world/characters/character.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace {

// The sample's groups, their owners renamed (the owners' checksum seeds the bout).
thv::ArmlRef SampleWithOwners(const std::string& suffix)
{
    thv::ArmlRef sample(new thv::CArml("arena00.arml"));
    std::string text = "<?xml version=\"1.0\"?><arml time=\"1800\"><round>";
    for (const thv::CArenaGroup& group : sample->GetEntry(-1)) {
        std::ostringstream out;
        group.ToXml()->Write(out, "");
        std::string xml = out.str();
        const std::string owner = "owner=\"" + group.GetOwner();
        const std::size_t at = xml.find(owner);
        if (at != std::string::npos)
            xml.insert(at + owner.size(), suffix);
        text += xml;
    }
    return thv::ArmlRef(new thv::CArml(text + "</round></arml>"));
}

struct Fnv {
    std::uint64_t h = 1469598103934665603ull;
    void Add(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    }
    void Add(float f) { Add(&f, sizeof f); }
    void Add(std::int32_t v) { Add(&v, sizeof v); }
};

TEST(ArenaReplay, EveryBoutEndsBitForBitAsRecorded)
{
    thvtest::MapFixture fx{thvtest::MapFixture::Options()};
    ASSERT_TRUE(fx.Started()) << fx.Log();
    struct Case {
        const char* suffix;
        std::uint64_t fingerprint;
    };
    // Recorded from the plain rounding and casting code: the winner, the frames left, and each
    // fighter's place and hit points.
    const Case cases[] = {
        {"", 3825976754805701709ull},   {" II", 8027762723270049573ull}, {"x", 15473290521005247211ull},
        {"!?", 11910594912459608066ull}, {"zz", 4785232249786896768ull},
    };
    for (const Case& c : cases) {
        thv::CArenaScene scene;
        const std::string winner = scene.Simulate(SampleWithOwners(c.suffix));
        Fnv f;
        f.Add(winner.data(), winner.size());
        f.Add(scene.GetFramesLeft());
        for (const thv::ActorEntry& entry : scene.GetFighters()) {
            auto* fighter = dynamic_cast<thv::CCharacter*>(entry.get());
            ASSERT_NE(fighter, nullptr);
            const D3DXVECTOR3& p = fighter->GetPosition();
            f.Add(p.x);
            f.Add(p.y);
            f.Add(p.z);
            f.Add(fighter->GetParamBlock().GetSlot(thv::kStatHp).current);
        }
        EXPECT_EQ(f.h, c.fingerprint) << "owners \"" << c.suffix << "\": winner \"" << winner << "\", "
                                      << scene.GetFramesLeft() << " frames left";
    }
    bren::GetTaskManager().Clear();
    bren::CDSound8::GetInstance().ClearThreads();
}

} // namespace
