/*
 * Checks two ways of referring to objects without owning them directly. Handles point at an object
 * and read empty once it releases itself or is destroyed. Text handles are a prefix plus a numeric
 * id, looked up in a shared registry that holds a reference and drops it after a number of sweeps.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/script/handle_object.h"

using namespace bren;

namespace {

// Counts its destructions in an int owned by the test, which can still be read after the object is
// gone.
struct Mission {
    explicit Mission(int* destroyed) : destroyed(destroyed) {}
    ~Mission() { ++*destroyed; }
    int* destroyed;
};
// A second type, used to look up a Mission's id under the wrong type.
struct Arena {};

TEST(HandleObjectTest, EveryHandleReadsEmptyOnceTheObjectReleasesItself)
{
    enum class How { Finish, Cancel, Release, Destroy };
    for (How how : {How::Finish, How::Cancel, How::Release, How::Destroy}) {
        SCOPED_TRACE(int(how));
        auto* object = new CHandleObject();
        HandleEntry first = object->GetHandle();
        HandleEntry second = object->GetHandle();
        HandleEntry copy = first;
        EXPECT_EQ(GetHandleTarget(first), object);
        EXPECT_EQ(GetHandleTarget(copy), object);
        EXPECT_FALSE(object->IsReleased());
        switch (how) {
        case How::Finish: object->Finish(); break;
        case How::Cancel: object->Cancel(); break;
        // Releasing twice must be harmless.
        case How::Release: object->ReleaseHandle(); object->ReleaseHandle(); break;
        // Cleared so that the checks below skip an object that no longer exists.
        case How::Destroy: delete object; object = nullptr; break;
        }
        EXPECT_TRUE(first.empty());
        EXPECT_TRUE(second.empty());
        EXPECT_TRUE(copy.empty());
        EXPECT_EQ(GetHandleTarget(copy), nullptr);
        if (object) {
            EXPECT_TRUE(object->IsReleased());
            // A handle requested after release is empty from the start, so a released object
            // cannot be reached again.
            EXPECT_TRUE(object->GetHandle().empty());
            delete object;
        }
    }
}

TEST(HandleObjectTest, HandlesNeverKeepTheObjectAlive)
{
    HandleEntry handle;
    {
        CHandleObject object;
        handle = object.GetHandle();
        // Locals are destroyed in reverse order, so this handle goes before the object, which must
        // still empty the remaining one.
        HandleEntry dropped = object.GetHandle(); // a handle that goes first
    }
    EXPECT_TRUE(handle.empty());
}

TEST(TextHandleTest, ParsingNeedsThePrefixAtTheStartAndANumber)
{
    // The prefix has to match at the very start and be followed by a number: "x-arml:123" and
    // "arml:" both fail. With an empty prefix the whole text is the number, and "0x1f" reads as
    // hex 31.
    struct Case {
        const char* text;
        const char* prefix;
        bool ok;
        std::uint32_t id;
    } cases[] = {
        {"arml:123", "arml:", true, 123}, {"x-arml:123", "arml:", false, 0}, {"arml:", "arml:", false, 0},
        {"arm", "arml:", false, 0},       {"0x1f", "", true, 31},           {"42", "", true, 42},
        {"mis:abc", "mis:", false, 0},    {"", "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint32_t id = 0;
        EXPECT_EQ(ParseTextHandleId(c.text, c.prefix, id), c.ok);
        if (c.ok) {
            EXPECT_EQ(id, c.id);
        }
    }
}

class TextHandleRegistryTest : public ::testing::Test {
protected:
    // The registry is a single shared instance, so entries left by one test would otherwise show
    // up in the next one's counts and sweeps.
    void SetUp() override { CTextHandleRegistry::Instance().Clear(); }
    void TearDown() override { CTextHandleRegistry::Instance().Clear(); }
    CTextHandleRegistry& registry = CTextHandleRegistry::Instance();
};

TEST_F(TextHandleRegistryTest, TextNamesTheRegisteredObjectOfItsTypeOnly)
{
    int destroyed = 0;
    ref_object<Mission> mission(new Mission(&destroyed));
    std::string text = "msml:" + registry.Add(mission);
    ref_object<Mission>* found = ParseTextHandle<Mission>(text, "msml:");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->get(), mission.get());
    EXPECT_EQ(ParseTextHandle<Arena>(text, "msml:"), nullptr);
    EXPECT_EQ(ParseTextHandle<Mission>(text, "arml:"), nullptr);
    EXPECT_EQ(ParseTextHandle<Mission>("msml:999999", "msml:"), nullptr);
    EXPECT_EQ(ParseTextHandle<Mission>("msml:0", "msml:"), nullptr);
    // Ids are never reused.
    std::string other = registry.Add(mission);
    // Adding the same object again gives it a second id.
    EXPECT_NE("msml:" + other, text);
}

TEST_F(TextHandleRegistryTest, LeaseKeepsTheObjectForFiveSweeps)
{
    int destroyed = 0;
    std::string text;
    {
        // This reference ends with the block, leaving the registry's as the only one that keeps
        // the object alive.
        ref_object<Mission> mission(new Mission(&destroyed));
        text = registry.Add(mission);
    }
    for (int sweep = 1; sweep <= 4; ++sweep) {
        registry.Sweep();
        // Looking the object up does not renew its lease: it is found after each of the first four
        // sweeps and still goes on the fifth.
        EXPECT_NE(ParseTextHandle<Mission>(text, ""), nullptr) << "sweep " << sweep;
        EXPECT_EQ(destroyed, 0);
    }
    registry.Sweep();
    EXPECT_EQ(ParseTextHandle<Mission>(text, ""), nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(registry.GetCount(), 0u);
}

TEST_F(TextHandleRegistryTest, SceneBuildsSweepFromTheEleventhOn)
{
    int destroyed = 0;
    std::string early = registry.Add(ref_object<Mission>(new Mission(&destroyed)));
    // The first ten builds do not sweep, so this entry does not age at all.
    for (int build = 1; build <= 10; ++build)
        registry.OnSceneBuilt();
    EXPECT_NE(ParseTextHandle<Mission>(early, ""), nullptr);
    std::string late = registry.Add(ref_object<Mission>(new Mission(&destroyed)));
    // Builds 11 to 14 make four sweeps. The late entry was added before the first of them, so both
    // entries expire together on build 15.
    for (int build = 11; build <= 14; ++build)
        registry.OnSceneBuilt();
    EXPECT_NE(ParseTextHandle<Mission>(early, ""), nullptr);
    EXPECT_NE(ParseTextHandle<Mission>(late, ""), nullptr);
    registry.OnSceneBuilt(); // the fifth sweep
    EXPECT_EQ(ParseTextHandle<Mission>(early, ""), nullptr);
    EXPECT_EQ(ParseTextHandle<Mission>(late, ""), nullptr);
    EXPECT_EQ(destroyed, 2);
}

} // namespace
