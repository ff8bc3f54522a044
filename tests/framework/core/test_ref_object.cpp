/*
 * Checks the counted handle ref_object, the registry that clears its entries when its owner goes
 * away, and the delegates that store a call with its arguments. Ownership is observed through an
 * instance counter, use_count and destructor counts instead of by reading freed memory. Many
 * handles point at locals, so those tests also depend on the handle not deleting what it does not
 * own. Errors are compared by the text of the thrown exception.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/core/delegate.h"
#include "framework/core/ref_block.h"
#include "framework/core/ref_object.h"

namespace {

using bren::ref_object;
using namespace bren::Common;

// Counts live instances through a pointer to the test's own int, so the count can still be read
// after the object is gone.
struct Tracked {
    explicit Tracked(int* alive) : alive(alive) { ++*alive; }
    virtual ~Tracked() { --*alive; }
    int* alive;
    int value = 0;
};

struct Base {
    virtual ~Base() = default;
    int a = 1;
};
// Larger than Base, so stepping through an array of these by the size of Base would land inside
// the first element.
struct Derived : Base {
    int b[3] = {2, 3, 4};
};

// The error line of the exception text: "error:" + prefix + message.
template <class E, class F>
std::string ThrownText(F f)
{
    // Only E is caught; another exception type reaches the test framework. The text must contain
    // "error:", since substr throws when find comes back empty-handed.
    try {
        f();
    } catch (const E& e) {
        const std::string text = e.what();
        return text.substr(text.find("error:"));
    }
    return "nothing thrown";
}

TEST(RefObject, NullPointerGivesEmptyHandle)
{
    ref_object<int> h(nullptr);
    EXPECT_TRUE(h.empty());
    EXPECT_EQ(h.size(), 0u);
    EXPECT_EQ(h.element_size(), 0u);
    EXPECT_EQ(h.get(), nullptr);
    EXPECT_EQ(ThrownText<CNullPointerException>([&] { (void)h[0]; }), "error:CNullPointerException\r\nnull");
}

TEST(RefObject, SingleObjectAtPositionZero)
{
    int alive = 0;
    {
        ref_object<Tracked> h(new Tracked(&alive));
        EXPECT_EQ(&h[0], h.get());
        EXPECT_EQ(h.size(), 1u);
        EXPECT_EQ(h.element_size(), sizeof(Tracked));
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

TEST(RefObject, IndexIsCheckedWithPositionPlusIndex)
{
    ref_object<int> h;
    // The arguments after the pointer are ownership, element count and array form, which has to
    // match the new[] used here.
    h.reset(new int[4]{10, 11, 12, 13}, true, 4, true);
    EXPECT_EQ(h[3], 13);
    EXPECT_EQ(ThrownText<CIndexOutOfBoundsException>([&] { (void)h[4]; }),
              "error:CIndexOutOfBoundsException\r\nout of Index");
    // The handle starts at position 2 of 4, so index 1 reaches element 3, the last one.
    ref_object<int> tail = h.offset(2);
    EXPECT_EQ(tail[1], 13);
    // Position 2 is inside, but 2 + 2 is past the end.
    EXPECT_THROW((void)tail[2], CIndexOutOfBoundsException);
    // Making a handle one past the end is allowed; only the access throws.
    EXPECT_THROW((void)h.offset(4)[0], CIndexOutOfBoundsException);
}

TEST(RefObject, CountZeroKeepsPointerWithoutBlock)
{
    int x = 5;
    ref_object<int> h;
    // With count 0 no block is made, so the handle does not own x although ownership was asked
    // for. That matters because x is a local and must not be deleted.
    h.reset(&x, true, 0);
    EXPECT_EQ(h.get(5), &x); // no block: element size 0
    EXPECT_EQ(h.pointer(), &x);
    EXPECT_EQ(h.deleter(), nullptr);
    EXPECT_THROW((void)h[0], CIndexOutOfBoundsException);
    h.release();
    EXPECT_EQ(h.pointer(), &x);
}

TEST(RefObject, CopiesShareOwnership)
{
    int alive = 0;
    ref_object<Tracked> a(new Tracked(&alive));
    ref_object<Tracked> b(a);
    EXPECT_EQ(a.use_count(), 2);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == ref_object<Tracked>());
    a.release();
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(b.use_count(), 1);
    EXPECT_TRUE(a.empty());
    b.release();
    EXPECT_EQ(alive, 0);
}

TEST(RefObject, NonOwningNeverDestroys)
{
    int alive = 0;
    Tracked t(&alive);
    {
        // The references are still counted, as the 2 below shows, but the last one leaves the
        // object alone.
        ref_object<Tracked> a(&t, false);
        ref_object<Tracked> b = a;
        EXPECT_EQ(b.use_count(), 2);
    }
    EXPECT_EQ(alive, 1);
}

TEST(RefObject, ArrayFormRunsEveryDestructor)
{
    // Static because a member function of a local struct cannot use the enclosing function's
    // automatic variables. It is zeroed below so that a repeated run starts clean.
    static int destroyed = 0;
    struct Item {
        ~Item() { ++destroyed; }
    };
    destroyed = 0;
    {
        ref_object<Item> h;
        h.reset(new Item[3], true, 3, true);
    }
    EXPECT_EQ(destroyed, 3);
}

TEST(RefObject, ConvertedToBaseStepsByDerivedSize)
{
    ref_object<Derived> d;
    d.reset(new Derived[2], true, 2, true);
    d[1].a = 42;
    ref_object<Base> b = d;
    EXPECT_EQ(b.use_count(), 2);
    // The conversion keeps the element size of Derived, so b[1] finds the second Derived and reads
    // its 42.
    EXPECT_EQ(b.element_size(), sizeof(Derived));
    EXPECT_EQ(b[1].a, 42);
}

TEST(RefObject, ResetWithBlockButNotOwnerThrows)
{
    int x = 1;
    auto* block = new bren::ref_object_deleter_single<int>();
    ref_object<int> h;
    EXPECT_EQ(ThrownText<CSyntaxException>([&] { h.reset(&x, false, 1, false, block); }),
              "error:CSyntaxException\r\nOnly when owner, ref_object can specified");
    // The pointer is already stored when the exception leaves reset, but the block was not taken
    // over, so the test still has to delete it.
    EXPECT_EQ(h.pointer(), &x);
    EXPECT_EQ(h.deleter(), nullptr);
    delete block;
}

TEST(RefObject, SelfAssignmentKeepsCount)
{
    ref_object<int> h(new int(3));
    ref_object<int>& same = h;
    // The only reference must not be dropped before it is taken again, or the int would be deleted
    // during its own assignment.
    h = same;
    EXPECT_EQ(h.use_count(), 1);
    EXPECT_EQ(*h, 3);
}

TEST(RefObject, InterfaceFormCallsRelease)
{
    struct Interface {
        int released = 0;
        void Release() { ++released; }
    } object;
    {
        ref_object<Interface> h;
        // The object is a local, so the last handle must call Release and not delete. Two handles
        // still make only one call.
        h.reset_interface(&object);
        ref_object<Interface> copy = h;
    }
    EXPECT_EQ(object.released, 1);
}

struct ThrowsOnBuild {
    // The tracked member is complete when the body throws, so the language destroys it again and
    // the counter returns to its old value.
    explicit ThrowsOnBuild(int* alive) : tracked(alive) { throw CNullPointerException("null"); }
    Tracked tracked;
};

// A handle with its object in the count block behaves as one over `new T`: one element of T's
// size, shared by copies and converted ones, the object destroyed once at the last reference.
TEST(RefObject, ObjectInsideItsBlockLivesAsLongAsTheHandles)
{
    int alive = 0;
    ref_object<Tracked> a = bren::MakeRefObject<Tracked>(&alive);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(a.element_size(), sizeof(Tracked));
    EXPECT_EQ(&a[0], a.get());
    // Object and count share one allocation, so the object's place in it has to keep the alignment
    // that a plain new would give.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.get()) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u);
    a->value = 7;
    ref_object<Tracked> b = a;
    a.release();
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(b->value, 7);
    ref_object<Base> base = bren::MakeRefObject<Derived>();
    ref_object<Base> other = base;
    EXPECT_EQ(base.element_size(), sizeof(Derived));
    EXPECT_EQ(other.use_count(), 2);
    b.release();
    EXPECT_EQ(alive, 0);
    // A constructor that throws leaves no block behind (the sanitizer build sees a leak).
    EXPECT_THROW(bren::MakeRefObject<ThrowsOnBuild>(&alive), CNullPointerException);
    EXPECT_EQ(alive, 0);
}

TEST(RefObject, ByteArrayRecordsItsSize)
{
    auto bytes = bren::MakeByteArray(16);
    EXPECT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes[15], 0);
    EXPECT_TRUE(bren::MakeByteArray(0).empty());
}

TEST(RefRegistry, DestroyingClearsEveryEntry)
{
    int target = 7;
    bren::ref_registry* registry = bren::ref_registry::Create(&target);
    ref_object<int> self;
    // The registry takes the place of the count block, so the last reference to self is what ends
    // it.
    self.reset(&target, true, 1, false, registry);

    ref_object<int> plain(&target, false);
    auto* first = new bren::ref_entry<int>(plain, registry);
    bren::ref_entry<int> second(plain, registry);
    bren::ref_entry<int> copy = second;
    EXPECT_EQ(registry->entries().size(), 3u);
    // The plain handle and the three entries each hold a reference, which makes four, while only
    // the entries are registered.
    EXPECT_EQ(plain.use_count(), 4);

    delete first; // unregisters
    EXPECT_EQ(registry->entries().size(), 2u);

    self.release(); // last self reference: the registry clears the rest
    EXPECT_TRUE(second.empty());
    EXPECT_TRUE(copy.empty());
    // A cleared entry forgets its registry, so its destructor later has nothing to unregister
    // from.
    EXPECT_EQ(second.registry(), nullptr);
    EXPECT_EQ(copy.registry(), nullptr);
    EXPECT_EQ(plain.use_count(), 1);
}

TEST(RefRegistry, ReassignedEntryMovesRegistries)
{
    int a = 1, b = 2;
    bren::ref_registry* ra = bren::ref_registry::Create(&a);
    bren::ref_registry* rb = bren::ref_registry::Create(&b);
    ref_object<int> selfA, selfB;
    selfA.reset(&a, true, 1, false, ra);
    selfB.reset(&b, true, 1, false, rb);
    ref_object<int> ha(&a, false), hb(&b, false);
    bren::ref_entry<int> e(ha, ra);
    bren::ref_entry<int> f(hb, rb);
    // The assignment takes e out of ra and into rb, so ra ends with no entries and rb with two.
    // Releasing selfB then clears both.
    e = f;
    EXPECT_TRUE(ra->entries().empty());
    EXPECT_EQ(rb->entries().size(), 2u);
    EXPECT_EQ(*e, 2);
    selfB.release();
    EXPECT_TRUE(e.empty());
    EXPECT_TRUE(f.empty());
}

struct Counter {
    int total = 0;
    void Add(int n) { total += n; }
    bool Over(int limit) { return total > limit; }
};

void Bump(int* p) { ++*p; }
int Twice(int v) { return v * 2; }

TEST(Delegate, MemberCallsAndRebinds)
{
    Counter one, two;
    // The argument 5 is stored with the delegate and survives Bind, which changes only the object:
    // one gets 5 once, two gets it twice and reaches 10.
    std::unique_ptr<bren::delegate> d(bren::make_delegate(&one, &Counter::Add, 5));
    d->Invoke();
    d->Bind(&two);
    d->Invoke();
    d->Invoke();
    EXPECT_EQ(one.total, 5);
    EXPECT_EQ(two.total, 10);

    // With the limit 9, two at 10 is over and one at 5 is not. Call returns the value directly,
    // while Invoke keeps it for result().
    std::unique_ptr<bren::result_delegate<bool>> r(bren::make_result_delegate(&two, &Counter::Over, 9));
    EXPECT_TRUE(r->Call());
    r->Bind(&one);
    r->Invoke();
    EXPECT_FALSE(r->result());
}

TEST(Delegate, FunctionCallsAndRefusesBind)
{
    int n = 0;
    bren::function_delegate<int*> d(&Bump, &n);
    d.Invoke();
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ThrownText<CRuntimeException>([&] { d.Bind(&n); }),
              "error:CRuntimeException\r\nIllegal bind to non-member");
    bren::function_result_delegate<int, int> f(&Twice, 21);
    EXPECT_EQ(f.Call(), 42);
    EXPECT_THROW(f.Bind(&n), CRuntimeException);
}

} // namespace
