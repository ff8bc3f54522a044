/*
 * Checks how a container treats the objects attached to it through attaching, the update walk,
 * detaching, clearing and destruction. The probe objects write their callbacks and their own
 * destruction to one shared journal, so a test compares the whole order of events as a list of
 * strings. The fixture empties the journal before a test, and some tests empty it again after
 * setup steps they don't want to compare. Whether a destruction line appears, and where, depends
 * on who still holds a reference to the probe.
 */
#include "framework/scene/attached_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace bren;

std::vector<std::string> g_journal;

class Probe : public CAttachedObject {
public:
    explicit Probe(std::string name, bool startActive = true) : name_(std::move(name)) { active = startActive; }
    ~Probe() override { g_journal.push_back("~" + name_); }
    void OnAttach(CAttachedObjectContainer*) override { g_journal.push_back("attach " + name_); }
    void OnDetach(CAttachedObjectContainer*) override { g_journal.push_back("detach " + name_); }
    void Update(CAttachedObjectContainer*) override { g_journal.push_back("update " + name_); }

private:
    std::string name_;
};

class AttachedObjects : public ::testing::Test {
protected:
    // Probes that die after a test's last comparison still write their "~" lines, so leftovers
    // have to go before the next test starts.
    void SetUp() override { g_journal.clear(); }
};

TEST_F(AttachedObjects, InactiveObjectIsDroppedWithoutUpdate)
{
    CAttachedObjectContainer c;
    AttachedObjectRef a(new Probe("a"));
    c.AttachObject(AttachedObjectRef(new Probe("sleepy", false)));
    c.AttachObject(a);
    // An empty reference is accepted without leaving an entry: the size check below finds only a.
    c.AttachObject(AttachedObjectRef());
    c.UpdateAttachedObjects();
    EXPECT_EQ(g_journal, (std::vector<std::string>{"attach sleepy", "attach a", "detach sleepy", "~sleepy", "update a"}));
    ASSERT_EQ(c.GetAttachedObjects().size(), 1u);
    a->active = false;
    g_journal.clear();
    c.UpdateAttachedObjects();
    // No "~a" follows the detach, because the local reference still holds the probe after the list
    // has let go of it.
    EXPECT_EQ(g_journal, (std::vector<std::string>{"detach a"}));
    EXPECT_TRUE(c.GetAttachedObjects().empty());
}

TEST_F(AttachedObjects, DetachNotifiesEvenWhenAbsent)
{
    CAttachedObjectContainer c;
    AttachedObjectRef a(new Probe("a"));
    EXPECT_FALSE(c.DetachObject(a));
    // OnDetach runs although a was never in the list, so a false result does not mean that no
    // callback was made.
    EXPECT_EQ(g_journal, (std::vector<std::string>{"detach a"}));
    EXPECT_FALSE(c.DetachObject(AttachedObjectRef()));
}

TEST_F(AttachedObjects, TwiceAttachedNeedsTwoDetaches)
{
    CAttachedObjectContainer c;
    AttachedObjectRef a(new Probe("a"));
    AttachedObjectRef b(new Probe("b"));
    c.AttachObject(a);
    c.AttachObject(b);
    c.AttachObject(a);
    // One call removes one entry, the first match: a, b, a becomes b, a.
    EXPECT_TRUE(c.DetachObject(a));
    ASSERT_EQ(c.GetAttachedObjects().size(), 2u);
    EXPECT_EQ(c.GetAttachedObjects().front().get(), b.get());
    EXPECT_EQ(c.GetAttachedObjects().back().get(), a.get());
    EXPECT_TRUE(c.DetachObject(a));
    EXPECT_FALSE(c.DetachObject(a));
}

TEST_F(AttachedObjects, ClearReleasesWithoutNotification)
{
    CAttachedObjectContainer c;
    c.AttachObject(AttachedObjectRef(new Probe("a")));
    AttachedObjectRef kept(new Probe("b"));
    c.AttachObject(kept);
    g_journal.clear();
    c.ClearAttachedObjects();
    // Clearing drops the references without calling OnDetach. Probe b writes nothing because kept
    // still holds it.
    EXPECT_EQ(g_journal, (std::vector<std::string>{"~a"}));
    EXPECT_TRUE(c.GetAttachedObjects().empty());
}

// An object whose update acts on its container.
class Actor : public Probe {
public:
    Actor(std::string name, std::function<void(CAttachedObjectContainer&)> act) : Probe(std::move(name)), act_(act) {}
    void Update(CAttachedObjectContainer* c) override
    {
        // Logged before the action runs, so "update a" precedes whatever the action causes.
        Probe::Update(c);
        act_(*c);
    }

private:
    std::function<void(CAttachedObjectContainer&)> act_;
};

TEST_F(AttachedObjects, UpdatesMayDetachClearOrAttachDuringTheWalk)
{
    using Act = std::function<void(CAttachedObjectContainer&)>;
    struct Case {
        const char* name;
        Act act; // what a's update does
        // In the clearing case "~a" comes last although a heads the list: the running object has
        // to stay alive until its own update returns.
        std::vector<std::string> journal;
        std::size_t left;
    } cases[] = {
        {"detaches the next entry",
         [](CAttachedObjectContainer& c) { c.DetachObject(*std::next(c.GetAttachedObjects().begin())); },
         {"update a", "detach b", "~b", "update c"}, 2},
        {"clears the list", [](CAttachedObjectContainer& c) { c.ClearAttachedObjects(); },
         {"update a", "~b", "~c", "~a"}, 0},
        {"detaches itself", [](CAttachedObjectContainer& c) { c.DetachObject(c.GetAttachedObjects().front()); },
         {"update a", "detach a", "~a", "update b", "update c"}, 2},
        {"attaches a new entry",
         [](CAttachedObjectContainer& c) {
             // The new entry goes to the end of the list and is reached by the walk already in
             // progress, hence "update d".
             if (c.GetAttachedObjects().size() == 3)
                 c.AttachObject(AttachedObjectRef(new Probe("d")));
         },
         {"update a", "attach d", "update b", "update c", "update d"}, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CAttachedObjectContainer c;
        c.AttachObject(AttachedObjectRef(new Actor("a", k.act)));
        c.AttachObject(AttachedObjectRef(new Probe("b")));
        c.AttachObject(AttachedObjectRef(new Probe("c")));
        g_journal.clear();
        c.UpdateAttachedObjects();
        EXPECT_EQ(g_journal, k.journal);
        EXPECT_EQ(c.GetAttachedObjects().size(), k.left);
        for (const AttachedObjectRef& entry : c.GetAttachedObjects())
            EXPECT_FALSE(entry.empty());
    }
}

} // namespace
