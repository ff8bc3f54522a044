// The named most-recently-used cache on its own: order, eviction, loads, the mended capacity 0
// and loader-less lookups, and entries that outlive the cache or their place in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/world/visual/resource_cache.h"

namespace {

using Cache = thv::CResourceCache<std::string, std::shared_ptr<std::string>>;

// A cache whose loader makes "value:" + key and notes every load.
struct Counted {
    Counted(std::uint32_t capacity)
    {
        cache.SetCapacity(capacity);
        cache.SetLoader([this](const std::string& key) {
            loads.push_back(key);
            if (key == "bad")
                throw std::runtime_error("cannot load bad");
            return std::make_shared<std::string>("value:" + key);
        });
    }
    std::vector<std::string> Keys() const
    {
        std::vector<std::string> out;
        for (const auto& e : cache.Entries())
            out.push_back(e->key);
        return out;
    }
    Cache cache;
    std::vector<std::string> loads;
};

using Keys = std::vector<std::string>;

TEST(ResourceCache, StartsUnnamedWithTenEntriesAndNoLoader)
{
    Cache cache;
    EXPECT_EQ(cache.GetName(), "");
    EXPECT_EQ(cache.GetCapacity(), 10u);
    EXPECT_FALSE(cache.HasLoader());
    cache.SetName("Mesh");
    EXPECT_EQ(cache.GetName(), "Mesh");
}

TEST(ResourceCache, AHitMovesToTheFrontAndAMissDropsTheLeastRecentlyUsed)
{
    Counted c(2);
    c.cache.Get("A");
    c.cache.Get("B");
    EXPECT_EQ(c.Keys(), (Keys{"B", "A"}));
    EXPECT_EQ(*c.cache.Get("A"), "value:A");
    EXPECT_EQ(c.Keys(), (Keys{"A", "B"}));
    c.cache.Get("C");
    EXPECT_EQ(c.Keys(), (Keys{"C", "A"}));
    EXPECT_EQ(c.loads, (Keys{"A", "B", "C"}));
    c.cache.Get("B"); // dropped: loaded again, and drops A
    EXPECT_EQ(c.loads.back(), "B");
    EXPECT_EQ(c.Keys(), (Keys{"B", "C"}));
}

TEST(ResourceCache, TheSameKeyIsLoadedOnceAndKeysMatchExactly)
{
    Counted c(10);
    const auto first = c.cache.Get("Name");
    const auto second = c.cache.Get("Name");
    EXPECT_EQ(first.get(), second.get());
    c.cache.Get("name");
    c.cache.Get("Name ");
    EXPECT_EQ(c.loads, (Keys{"Name", "name", "Name "}));
}

TEST(ResourceCache, InsertKeepsAPresentValueAndMovesItToTheFront)
{
    Counted c(3);
    c.cache.Get("A");
    c.cache.Get("B");
    auto entry = c.cache.Insert("A", std::make_shared<std::string>("other"));
    EXPECT_EQ(*entry->value, "value:A");
    EXPECT_EQ(c.Keys(), (Keys{"A", "B"}));
    c.cache.Insert("N", std::make_shared<std::string>("given"));
    c.cache.Insert("M", std::make_shared<std::string>("given too")); // full: drops B
    EXPECT_EQ(c.Keys(), (Keys{"M", "N", "A"}));
    EXPECT_EQ(*c.cache.Get("N"), "given");
    EXPECT_EQ(c.loads, (Keys{"A", "B"}));
}

TEST(ResourceCache, LoweringTheCapacityDropsOneEntryPerLaterMiss)
{
    Counted c(100);
    for (int i = 0; i < 100; ++i)
        c.cache.Get("k" + std::to_string(i));
    c.cache.SetCapacity(10);
    EXPECT_EQ(c.cache.Count(), 100u); // nothing dropped yet
    c.cache.Get("k99"); // a hit drops nothing
    EXPECT_EQ(c.cache.Count(), 100u);
    for (int i = 0; i < 5; ++i) {
        c.cache.Get("new" + std::to_string(i));
        EXPECT_EQ(c.cache.Count(), 100u) << "one dropped, one added";
    }
    EXPECT_EQ(c.cache.Entries().back()->key, "k5");
    EXPECT_EQ(c.cache.Entries().front()->key, "new4");
}

TEST(ResourceCache, ACapacityOfZeroIsTakenAsOne)
{
    Counted c(0);
    EXPECT_EQ(c.cache.GetCapacity(), 1u);
    c.cache.Get("A");
    c.cache.Get("B");
    c.cache.Insert("C", std::make_shared<std::string>("c"));
    EXPECT_EQ(c.Keys(), (Keys{"C"}));
}

TEST(ResourceCache, WithoutALoaderAMissAnswersEmptyAndDropsNothing)
{
    Cache cache;
    cache.SetCapacity(1);
    cache.Insert("A", std::make_shared<std::string>("a"));
    EXPECT_FALSE(cache.FindOrLoad("B"));
    EXPECT_EQ(cache.Get("B"), nullptr);
    EXPECT_EQ(cache.Load("B"), nullptr);
    ASSERT_EQ(cache.Count(), 1u);
    EXPECT_EQ(*cache.Get("A"), "a");
    EXPECT_FALSE(cache.Find("B"));
}

TEST(ResourceCache, ALoaderErrorPassesThroughAfterTheDropAndAddsNothing)
{
    Counted c(2);
    c.cache.Get("A");
    c.cache.Get("B");
    EXPECT_THROW(c.cache.Get("bad"), std::runtime_error);
    EXPECT_EQ(c.Keys(), (Keys{"B"}));
    EXPECT_THROW(c.cache.FindOrLoad("bad"), std::runtime_error);
    EXPECT_EQ(c.Keys(), (Keys{"B"})) << "room was free: nothing more dropped";
}

TEST(ResourceCache, HandedOutEntriesOutliveTheirPlaceAndTheCache)
{
    Cache::EntryRef dropped, cleared, orphan;
    std::shared_ptr<std::string> value;
    {
        Counted c(1);
        dropped = c.cache.FindOrLoad("A");
        c.cache.Get("B"); // drops A while the caller holds it
        EXPECT_EQ(dropped->key, "A");
        EXPECT_EQ(*dropped->value, "value:A");
        cleared = c.cache.FindOrLoad("B");
        c.cache.Clear();
        EXPECT_EQ(c.cache.Count(), 0u);
        orphan = c.cache.FindOrLoad("C");
        value = c.cache.Get("C");
    } // the cache goes first
    EXPECT_EQ(*cleared->value, "value:B");
    EXPECT_EQ(orphan->key, "C");
    EXPECT_EQ(orphan->value.get(), value.get());
    EXPECT_EQ(value.use_count(), 2);
    orphan.release();
    EXPECT_EQ(*value, "value:C");
}

} // namespace

// A scene that uses more than the cache holds: misses that bring back recently dropped keys let
// the capacity grow up to its limit, so the keys in turn become hits; every lookup still answers
// its own key's value and the order stays most recently used first.
TEST(ResourceCache, ReturningKeysGrowTheCapacityUpToItsLimit)
{
    struct Case {
        std::uint32_t capacity, limit;
        int keys;
        std::uint32_t grownTo;
        std::size_t lastRoundLoads;
    };
    const Case cases[] = {
        {3, 0, 5, 3, 5},  // no limit: fixed, every lookup a reload
        {3, 8, 5, 5, 0},  // grows to what the scene uses
        {3, 6, 9, 6, 9},  // stops at its limit
        {4, 20, 4, 4, 0}, // fits: never grows
    };
    for (const Case& t : cases) {
        Counted c(t.capacity);
        c.cache.SetGrowthLimit(t.limit);
        std::size_t loadsBefore = 0;
        for (int round = 0; round < 12; ++round) {
            loadsBefore = c.loads.size();
            for (int k = 0; k < t.keys; ++k) {
                const std::string key = "k" + std::to_string(k);
                EXPECT_EQ(*c.cache.Get(key), "value:" + key);
                EXPECT_EQ(c.cache.Entries().front()->key, key);
            }
        }
        SCOPED_TRACE(std::to_string(t.keys) + " keys, limit " + std::to_string(t.limit));
        EXPECT_EQ(c.cache.GetCapacity(), t.grownTo);
        EXPECT_EQ(c.cache.Count(), std::min<std::size_t>(t.grownTo, std::size_t(t.keys)));
        EXPECT_EQ(c.loads.size() - loadsBefore, t.lastRoundLoads);
        std::set<std::string> distinct;
        // A copy: Find moves entries within the list.
        const std::vector<Cache::EntryRef> entries(c.cache.Entries().begin(), c.cache.Entries().end());
        for (const auto& e : entries) {
            EXPECT_TRUE(distinct.insert(e->key).second) << "one entry per key: " << e->key;
            EXPECT_EQ(*e->value, "value:" + e->key);
            EXPECT_EQ(c.cache.Find(e->key).get(), e.get());
        }
        c.cache.Clear();
        EXPECT_EQ(c.cache.Count(), 0u);
        EXPECT_FALSE(c.cache.Find("k0"));
        EXPECT_EQ(*c.cache.Get("k1"), "value:k1");
    }
}
