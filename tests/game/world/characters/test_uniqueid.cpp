// Id generators and id holders: draws, reservations, releases, renewal and parallel draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/exception.h"
#include "framework/core/uniqueid.h"
#include "game/ui/widgets/screen_objects.h"
#include "game/world/characters/uniqueid.h"
#include "game/world/map/treasure.h"
#include "tests/framework/scene/mta_test_support.h"

namespace {

using bren::uniqueid_generator;

std::string ThrownText(uniqueid_generator& g)
{
    try {
        g.Get();
    } catch (const bren::Common::CException& e) {
        return e.Text();
    }
    return std::string();
}

TEST(UniqueIdGenerator, GetUnusedPassesOverHeldIdsAndFailsOnlyWhenAllAreHeld)
{
    uniqueid_generator g(5, 7);
    EXPECT_EQ(5u, g.GetUnused());
    EXPECT_EQ(6u, g.GetUnused());
    EXPECT_EQ(7u, g.GetUnused());
    g.Release(6);
    EXPECT_EQ(6u, g.GetUnused()) << "5 is still held: passed over";
    try {
        g.GetUnused();
        ADD_FAILURE() << "the range is full";
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(e.Text().find(" uniqueid_generator::get Recursive"), std::string::npos) << e.Text();
    }
    g.Release(5);
    // Get keeps its own answer: the held 7 is an error, then the counter goes on to 5.
    EXPECT_NE(std::string::npos, ThrownText(g).find("uniqueid_generator::get Recursive"));
    EXPECT_EQ(5u, g.Get());
}

TEST(UniqueIdGenerator, FreshGeneratorCountsFromOneAndReleasedIdsWaitForTheTurn)
{
    uniqueid_generator g;
    EXPECT_EQ(1u, g.Get());
    EXPECT_EQ(2u, g.Get());
    g.Release(1);
    EXPECT_FALSE(g.IsInUse(1));
    EXPECT_EQ(3u, g.Get()); // 1 is free again but the counter does not go back
    g.Release(99);          // not in use: no error
    EXPECT_EQ(2u, g.CountInUse());
}

TEST(UniqueIdGenerator, CounterWrapsToTheLowerBoundAndMeetsIdsStillHeld)
{
    uniqueid_generator g(5, 7);
    EXPECT_EQ(5u, g.Get());
    EXPECT_EQ(6u, g.Get());
    EXPECT_EQ(7u, g.Get());
    g.Release(6);
    // 5 is still held: an error, not a search; the counter has moved on to 6.
    EXPECT_NE(std::string::npos, ThrownText(g).find("error: uniqueid_generator::get Recursive"));
    EXPECT_EQ(6u, g.Get());

    uniqueid_generator top(0xFFFFFFFEu, 0xFFFFFFFFu);
    EXPECT_EQ(0xFFFFFFFEu, top.Get());
    EXPECT_EQ(0xFFFFFFFFu, top.Get());
    top.Release(0xFFFFFFFEu);
    EXPECT_EQ(0xFFFFFFFEu, top.Get());
}

// One sequence of steps on a fresh generator: 'g' draws (expecting the id, or 0 for the
// "Recursive" error), 'r' reserves (expecting 1 entered, 0 refused), 'x' releases.
struct Step {
    char op;
    std::uint32_t id;
    std::uint32_t expect;
};
struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

TEST(UniqueIdGenerator, ReserveAndDrawSequences)
{
    const std::vector<Sequence> cases = {
        {"reserved ahead is met by the counter", {{'r', 2, 1}, {'g', 0, 1}, {'g', 0, 0}, {'g', 0, 3}}},
        {"reserve twice refused", {{'r', 4, 1}, {'r', 4, 0}}},
        {"drawn id cannot be reserved", {{'g', 0, 1}, {'r', 1, 0}}},
        {"zero is below the range", {{'r', 0, 0}}},
        {"released reservation is free", {{'r', 3, 1}, {'x', 3, 0}, {'r', 3, 1}}},
        {"released id met again", {{'r', 1, 1}, {'x', 1, 0}, {'g', 0, 1}}},
    };
    for (const Sequence& c : cases) {
        uniqueid_generator g;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(i));
            if (s.op == 'g') {
                if (s.expect == 0) {
                    EXPECT_NE(std::string::npos, ThrownText(g).find("uniqueid_generator::get Recursive"));
                } else {
                    EXPECT_EQ(s.expect, g.Get());
                }
            } else if (s.op == 'r') {
                EXPECT_EQ(s.expect != 0, g.Reserve(s.id));
            } else {
                g.Release(s.id);
            }
        }
    }
}

TEST(UniqueIdGenerator, LockIsRecursiveAndRefusesALeaveWithoutEnter)
{
    uniqueid_generator g;
    bren::CLockGuard outer(&g.GetLock());
    // Calls under the caller's hold enter the same lock again.
    EXPECT_EQ(1u, g.Get());
    EXPECT_TRUE(g.Reserve(5));
    EXPECT_EQ(1, g.GetLock().GetDepth());
    outer.Release();
    try {
        g.GetLock().Leave();
        ADD_FAILURE() << "leave accepted";
    } catch (const bren::Common::CRuntimeException& e) {
        EXPECT_NE(std::string::npos, e.Text().find("Leave is done though Enter is not done."));
    }
}

TEST(UniqueIdGenerator, FourThreadsNeverDrawTheSameId)
{
    uniqueid_generator g;
    constexpr int kPerThread = 5000;
    std::vector<std::vector<std::uint32_t>> drawn(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const std::uint32_t id = g.Get();
                drawn[t].push_back(id);
                // Releases from other threads while draws go on.
                if (i % 3 == 0)
                    g.Release(id);
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::set<std::uint32_t> all;
    for (const auto& d : drawn)
        all.insert(d.begin(), d.end());
    EXPECT_EQ(std::size_t(4 * kPerThread), all.size());
    EXPECT_EQ(1u, *all.begin());
    EXPECT_EQ(std::uint32_t(4 * kPerThread), *all.rbegin());
}

// Holders of the actor kinds share process-wide generators: each test works with what it
// draws itself.
TEST(UniqueIdHolder, KindsAreIndependentAndUnknownKindsThrow)
{
    std::vector<bren::ref_object<thv::uniqueid>> held;
    for (std::uint8_t kind = 0; kind < 3; ++kind) {
        bren::ref_object<thv::uniqueid> id = thv::CreateUniqueId(kind, 0);
        EXPECT_FALSE(id->IsExplicit());
        EXPECT_TRUE(thv::GetActorIdGenerator(kind).IsInUse(id->GetId()));
        for (std::uint8_t other = 0; other < 3; ++other) {
            if (other != kind) {
                EXPECT_NE(&thv::GetActorIdGenerator(other), &id->GetGenerator());
            }
        }
        held.push_back(id);
    }
    try {
        thv::CreateUniqueId(3, 0);
        ADD_FAILURE() << "kind 3 accepted";
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string::npos, std::string(e.Text()).find("error:Invalid Type"));
    }
}

TEST(UniqueIdHolder, DestructionAndRenewReleaseTheirIds)
{
    bren::uniqueid_generator& g = thv::GetActorIdGenerator(1);
    std::uint32_t id;
    {
        bren::ref_object<thv::uniqueid> holder = thv::CreateUniqueId(1, 0);
        id = holder->GetId();
        const std::uint32_t renewed = holder->Renew(12345);
        EXPECT_NE(id, renewed);
        EXPECT_FALSE(g.IsInUse(id));
        EXPECT_TRUE(g.IsInUse(renewed));
        EXPECT_FALSE(holder->IsExplicit());
        id = renewed;
    }
    EXPECT_FALSE(g.IsInUse(id));
}

TEST(UniqueIdHolder, RefusedExplicitIdIsKeptSharedAndLogged)
{
    mtatest::LogCapture log;
    bren::uniqueid_generator& g = thv::GetActorIdGenerator(0);
    const std::uint32_t shared = 4000000000u;
    bren::ref_object<thv::uniqueid> first = thv::CreateUniqueId(0, shared);
    EXPECT_TRUE(first->IsExplicit());
    EXPECT_EQ(std::string::npos, log.Text().find("refused"));
    bren::ref_object<thv::uniqueid> second = thv::CreateUniqueId(0, shared);
    EXPECT_EQ(shared, second->GetId());
    EXPECT_NE(std::string::npos,
              log.Text().find("uniqueid: explicit id 4000000000 of kind 0 is refused (in use or out of range); kept\n"));
    // Either holder leaving takes the id out of the set; the other keeps it all the same.
    first.release();
    EXPECT_FALSE(g.IsInUse(shared));
    EXPECT_EQ(shared, second->GetId());
    second.release();
    EXPECT_FALSE(g.IsInUse(shared));
}

// Ids held by a static that was made before the generators are given back during exit, after
// the generators' own turn in static destruction would have come: they must still be there.
using GeneratorOf = bren::uniqueid_generator& (*)();

struct ExitHolder {
    GeneratorOf generator = nullptr;
    std::vector<bren::ref_object<thv::uniqueid>> ids;
    ~ExitHolder()
    {
        ids.clear();
        std::fprintf(stderr, "in use after exit: %zu\n", generator().CountInUse());
    }
};

void HoldIdsUntilExit(GeneratorOf generator)
{
    static ExitHolder holder; // made first, so destroyed after anything made below
    holder.generator = generator;
    for (int i = 0; i < 8; ++i)
        holder.ids.emplace_back(new thv::uniqueid(generator(), false, generator().Get()));
    std::exit(0);
}

TEST(UniqueIdHolder, IdsHeldByAStaticAreReleasedSafelyAtExit)
{
    const struct {
        const char* name;
        GeneratorOf generator;
    } cases[] = {
        {"characters", [] () -> bren::uniqueid_generator& { return thv::GetActorIdGenerator(thv::kCharacterIdKind); }},
        {"map items", &thv::GetMapItemIds},
        {"screen objects", &thv::GetScreenObjectIds},
    };
    // A fresh process per case, so that the generator is first made inside HoldIdsUntilExit.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : cases)
        EXPECT_EXIT(HoldIdsUntilExit(c.generator), testing::ExitedWithCode(0), "in use after exit: 0") << c.name;
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
