#include "framework/scene/attached_object.h"

#include <gtest/gtest.h>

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
    void SetUp() override { g_journal.clear(); }
};

TEST_F(AttachedObjects, InactiveObjectIsDroppedWithoutUpdate)
{
    CAttachedObjectContainer c;
    AttachedObjectRef a(new Probe("a"));
    c.AttachObject(AttachedObjectRef(new Probe("sleepy", false)));
    c.AttachObject(a);
    c.AttachObject(AttachedObjectRef());
    c.UpdateAttachedObjects();
    EXPECT_EQ(g_journal, (std::vector<std::string>{"attach sleepy", "attach a", "detach sleepy", "~sleepy", "update a"}));
    ASSERT_EQ(c.GetAttachedObjects().size(), 1u);
    a->active = false;
    g_journal.clear();
    c.UpdateAttachedObjects();
    EXPECT_EQ(g_journal, (std::vector<std::string>{"detach a"}));
    EXPECT_TRUE(c.GetAttachedObjects().empty());
}

TEST_F(AttachedObjects, DetachNotifiesEvenWhenAbsent)
{
    CAttachedObjectContainer c;
    AttachedObjectRef a(new Probe("a"));
    EXPECT_FALSE(c.DetachObject(a));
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
    EXPECT_EQ(g_journal, (std::vector<std::string>{"~a"}));
    EXPECT_TRUE(c.GetAttachedObjects().empty());
}

} // namespace
