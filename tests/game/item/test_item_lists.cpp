/*
 * Checks how items are stored in plain lists, slotted bags, shelved depots and sub lists, and how
 * these are written as XML and loaded again. The fixture first fills small item tables, then a
 * test makes items through Make or Combo, puts them in a container and looks at positions, counts
 * and refusals. Entries are often compared by object address, because several items share a base
 * id. The document tests load text or files and also check the log and the record of dropped ids,
 * which is shared between tests and so is cleared in SetUp.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/core/exception.h"
#include "game/app/version.h"
#include "game/item/combo_item.h"
#include "game/item/equipment_item.h"
#include "game/item/item_list.h"
#include "game/item/itml_reader.h"
#include "game/item/mob_core.h"
#include "game/player/save_file.h"
#include "tests/game/item/item_fixture.h"

namespace {

using itemtest::EquipRow;
using itemtest::NormalRow;
using thv::CItemDepot;
using thv::CItemList;
using thv::ItemRef;

using itemtest::XmlText;

// The date is also built into the name, so combos made with different dates differ in both. In
// these tests they land on depot shelf 5 and match base id 500000.
ItemRef Combo(std::uint32_t date)
{
    return thv::MakeRegisteredComboItem("c" + std::to_string(date), "", "", date, 0, 0, 1, 255, 0, 0, {}, {}, {}, {},
                                        "");
}

// Supplies the tables that the tests below draw their ids from. An id that is not set up here,
// such as 99 or 3999, counts as unknown, and some tests rely on that.
class ItemListsTest : public itemtest::ItemTablesTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, since the calls below build on the fixture it prepares. The
        // dropped ids outlive a single test, so they are cleared here; otherwise the exact
        // comparisons with GetDroppedIds would see ids left by an earlier test.
        ItemTablesTest::SetUp();
        thv::ClearDroppedIds();
        // Weapons 3001 (type 2) and 3040 (katana, 4), a ring 5001, gloves 4101 (30), shoes 4203 (42).
        Regions({{3001, 2}, {3040, 4}, {5001, 10}, {4101, 30}, {4203, 42}});
        std::vector<EquipRow> rows;
        // Only the id is set, so all five rows share the row defaults and differ just by the type
        // given in Regions. The equipment list test depends on this, as it expects these items to
        // have the same region.
        for (std::uint32_t id : {3001u, 3040u, 5001u, 4101u, 4203u}) {
            EquipRow row;
            row.id = id;
            rows.push_back(row);
        }
        Equipment(rows);
        Normal(NormalRow(5, "Five", 0) + NormalRow(6, "Six", 0) + NormalRow(7, "Seven", 0) + NormalRow(8, "Eight", 0));
        // The limit lies between the two versions used here: a tune at the major version plus one
        // still loads, while 1020 and 1100 at plus two are dropped on loading and their ids
        // recorded.
        itemtest::TuneRow tooNew;
        tooNew.id = 1020;
        tooNew.version = thv::GetVersionMajor() + 2;
        itemtest::TuneRow alsoTooNew = tooNew;
        alsoTooNew.id = 1100;
        itemtest::TuneRow current;
        current.version = thv::GetVersionMajor() + 1;
        Tunes({current, tooNew, alsoTooNew});
        Skills({itemtest::SkillRow{}});
        Enemies({{25, "Bog Wisp", 30, 4}});
    }
    // The result of CreateItem is not looked at, so a test with a mistyped id shows up as an empty
    // handle, not as a failure here. The seed defaults to 1 so that repeated calls use the same
    // one.
    static ItemRef Make(std::uint32_t id, std::uint32_t seed = 1)
    {
        ItemRef item;
        thv::CreateItem(item, id, seed);
        return item;
    }
};

// ---- containers ----

TEST_F(ItemListsTest, PlainListsSortOnAddAndSlottedListsFillTheirFreeSlots)
{
    CItemList plain;
    // Three separate items share id 7 so that the order among equals can be seen. Added as 7, 5,
    // 7, 7, 6 they must end as 5, 6, 7, 7, 7, with the sevens still in the order they came.
    const ItemRef five = Make(5), seven = Make(7), seven2 = Make(7), seven3 = Make(7), six = Make(6);
    for (const ItemRef& item : {seven, five, seven2})
        ASSERT_TRUE(plain.Add(item));
    ASSERT_TRUE(plain.Add(seven3));
    ASSERT_TRUE(plain.Add(six));
    const std::vector<const thv::CItem*> order{five.get(), six.get(), seven.get(), seven2.get(), seven3.get()};
    std::vector<const thv::CItem*> got;
    for (const ItemRef& e : plain.GetEntries())
        got.push_back(e.get());
    EXPECT_EQ(got, order);
    // An empty handle is refused by a plain list, and such a list reports no free slots because it
    // grows instead of filling places.
    EXPECT_FALSE(plain.Add(ItemRef()));
    EXPECT_EQ(plain.CountFreeSlots(), 0);

    // Twelve slots, 0 and 3 free, the six in slot 5.
    CItemList bag(true);
    // Append puts entries at the end without looking for a free slot, and it takes empty handles,
    // so a bag can be laid out exactly. Nine of the twelve slots hold the same object seven.
    for (int i = 0; i < 12; ++i)
        bag.Append(i == 0 || i == 3 ? ItemRef() : i == 5 ? six : seven);
    EXPECT_FALSE(bag.InsertAt(0, five)); // slotted lists take no insert
    // Slots 0 and 3 are free and Add takes the lowest, which leaves one. Removing the six then
    // frees slot 5 but keeps the count at 12, so the other items hold their positions.
    EXPECT_TRUE(bag.Add(five));
    EXPECT_EQ(bag.GetEntry(0).get(), five.get());
    EXPECT_EQ(bag.CountFreeSlots(), 1);
    ASSERT_TRUE(bag.RemoveId(6));
    EXPECT_EQ(bag.GetCount(), 12);
    EXPECT_TRUE(bag.GetEntry(5).empty());
    EXPECT_EQ(bag.Count(7), 9);
    // Nine sevens and one five make 10. The 7 listed twice does not count twice here, unlike in
    // CItemDepot::CountAnyOf.
    EXPECT_EQ(bag.CountAnyOf({7, 5, 7}), 10);
    EXPECT_TRUE(bag.Remove(seven)); // the same object: its first entry becomes free
    EXPECT_TRUE(bag.GetEntry(1).empty());
    // Slots 1, 3 and 5 are free by now, so three adds succeed and the fourth is refused. The same
    // object may sit in several slots.
    EXPECT_TRUE(bag.Add(six));
    EXPECT_TRUE(bag.Add(six));
    EXPECT_TRUE(bag.Add(six));
    EXPECT_FALSE(bag.Add(six)); // no free slot left
    CItemDepot overflow;

    CItemList emptySlots(true);
    // Growing from nothing gives twelve free slots. IsEmpty asks whether there are items, not
    // whether there are entries, so the bag still counts as empty.
    emptySlots.SetSlotCount(12, overflow);
    EXPECT_TRUE(emptySlots.IsEmpty());
    CItemList one;
    one.Add(five);
    EXPECT_FALSE(one.IsEmpty());
    EXPECT_TRUE(CItemList().IsEmpty());
    CItemList copy(one);
    EXPECT_EQ(copy.GetEntry(0).get(), five.get()); // shared, not copied
}

TEST_F(ItemListsTest, SlotCountGrowsAndShrinksKeepingEquippedItems)
{
    CItemList bag(true);
    CItemDepot overflow;
    bag.SetSlotCount(12, overflow);
    // One equipped object fills the bag, so none of these entries may be pushed out when it
    // shrinks. That leaves loose as the single item that can move to the overflow depot.
    const ItemRef held = Make(5);
    held->SetEquipped(true);
    bag.AssignAll(held);
    const ItemRef loose = Make(3001), worn = Make(3040);
    worn->SetEquipped(true);
    bag.SwapAt(0, 0);
    ASSERT_TRUE(bag.RemoveAt(11));
    ASSERT_TRUE(bag.RemoveAt(10));
    bag.Append(loose);
    bag.Append(worn);
    // Ten slots are asked for, but ten held entries and worn are equipped, so 11 remain. The loose
    // sword goes to shelf 8 of the overflow depot, and worn moves up to index 10.
    bag.SetSlotCount(10, overflow);
    EXPECT_EQ(bag.GetCount(), 11);
    EXPECT_EQ(bag.GetEntry(10).get(), worn.get());
    EXPECT_EQ(overflow.GetShelf(8).GetEntry(0).get(), loose.get());
    // Growing from 11 to 14 adds three free slots. Shrinking to 12 then takes two of them and
    // leaves one, without touching an item.
    bag.SetSlotCount(14, overflow);
    EXPECT_EQ(bag.GetCount(), 14);
    EXPECT_EQ(bag.CountFreeSlots(), 3);
    // Free slots go before items.
    bag.SetSlotCount(12, overflow);
    EXPECT_EQ(bag.GetCount(), 12);
    EXPECT_EQ(bag.CountFreeSlots(), 1);
}

TEST_F(ItemListsTest, DepotShelvesByKindAndType)
{
    CItemDepot depot;
    // The expected shelf depends on the kind and, for equipment, on its type: types 4, 10, 30 and
    // 42 go to shelves 10, 15, 19 and 24. The limit is a property of the shelf's kind and type,
    // not of the single item.
    const struct {
        ItemRef item;
        int shelf;
        int limit;
    } cases[] = {{Make(3040), 10, 100}, {Make(4203), 24, 100}, {Combo(9), 5, 100},   {Make(5), 0, 200},
                 {Make(1011), 1, 1000}, {Make(6000), 2, 200},  {Make(5001), 15, 500}, {Make(1000025), 4, 1000},
                 {Make(4101), 19, 100}};
    for (const auto& c : cases) {
        ASSERT_FALSE(c.item.empty());
        ASSERT_TRUE(depot.Add(c.item)) << c.shelf;
        EXPECT_EQ(depot.GetShelf(c.shelf).GetEntry(0).get(), c.item.get()) << c.shelf;
        const std::uint8_t kind = c.item->GetKind();
        // 255 stands for no equipment type and is what the shelf functions get for the other
        // kinds.
        const std::uint8_t type = c.item->AsEquipment() ? c.item->AsEquipment()->GetEquipType() : 255;
        EXPECT_EQ(thv::DepotShelfLimit(kind, type), c.limit) << c.shelf;
        EXPECT_EQ(depot.Count(c.item->GetBaseId()), 1);
    }
    // Kinds without a shelf are refused.
    EXPECT_FALSE(depot.Add(thv::CreateMoneyItem(5)));
    // A pair without a shelf gives -1 as an index and null as a shelf, so a caller has to check
    // before using either.
    EXPECT_EQ(thv::DepotShelfIndex(2, 4), -1);
    EXPECT_EQ(depot.Shelf(100, 255), nullptr);
    EXPECT_EQ(depot.Count(9001), 0);
    // Counted per listed id, an id twice counts twice.
    depot.Add(Make(5));
    // Two items 5 are stored by now, so the listed ids give 2 + 2 + 1 = 5. A plain list would
    // count the same stock as 3.
    EXPECT_EQ(depot.CountAnyOf({5, 5, 3040}), 5);
    EXPECT_FALSE(depot.IsEmpty());
    depot.Clear();
    EXPECT_TRUE(depot.IsEmpty());
    EXPECT_EQ(depot.CollectRejectedIds(0), "");
}

TEST_F(ItemListsTest, RemoveAnyOfTakesTheFirstMatch)
{
    CItemDepot depot;
    depot.Add(Make(7));
    // Id 5 is not in the depot, so the search goes on to 7. The second call finds neither and
    // returns false.
    EXPECT_TRUE(depot.RemoveAnyOf({5, 7}));
    EXPECT_EQ(depot.Count(7), 0);
    EXPECT_FALSE(depot.RemoveAnyOf({5, 7}));

    CItemList list;
    const ItemRef a = Make(7), b = Make(5);
    // InsertAt keeps the given position, where Add would have sorted the two into 5, 7. The test
    // needs the unsorted order to tell list order from id order.
    list.InsertAt(0, a);
    list.InsertAt(-1, b); // list order 7, 5
    // The first entry whose id is among those asked for goes, not the first id of the argument: 7
    // stands at the front of the list, so it is taken although 5 is named first.
    EXPECT_TRUE(list.RemoveAnyOf({5, 7}));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetEntry(0).get(), b.get());
}

TEST_F(ItemListsTest, InsertRemoveAndSwapByPosition)
{
    CItemList list;
    const ItemRef a = Make(5), b = Make(6), c = Make(7), d = Make(8), e = Make(8);
    EXPECT_TRUE(list.InsertAt(0, c));  // c
    EXPECT_TRUE(list.InsertAt(0, a));  // a c
    EXPECT_TRUE(list.InsertAt(1, b));  // a b c
    // Negative positions count back from the end, with -1 meaning behind the last entry. With four
    // entries, -2 therefore lands at index 3, just before d. With five entries, 7 and -7 both fall
    // outside and are refused.
    EXPECT_TRUE(list.InsertAt(-1, d)); // a b c d
    EXPECT_TRUE(list.InsertAt(-2, e)); // a b c e d
    EXPECT_FALSE(list.InsertAt(7, e));
    EXPECT_FALSE(list.InsertAt(-7, e));
    EXPECT_FALSE(list.InsertAt(0, ItemRef()));
    // Both d and e have id 8, so comparing ids would not notice if they were swapped.
    const std::vector<const thv::CItem*> order{a.get(), b.get(), c.get(), e.get(), d.get()};
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(list.GetEntry(static_cast<std::int32_t>(i)).get(), order[i]) << i;
    list.SwapAt(0, 4);
    EXPECT_EQ(list.GetEntry(0).get(), d.get());
    list.SwapAt(2, 2);
    // SwapAt and RemoveAt do not count from the end as InsertAt does. A negative position leaves
    // the list as it was, and RemoveAt reports false for it.
    list.SwapAt(-1, 2);
    EXPECT_EQ(list.GetEntry(2).get(), c.get());
    EXPECT_FALSE(list.RemoveAt(-1));
    EXPECT_FALSE(list.RemoveAt(5));
    EXPECT_TRUE(list.RemoveAt(4));
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_FALSE(CItemList().RemoveAt(0));
}

TEST_F(ItemListsTest, FiltersAndTheirScopes)
{
    CItemDepot depot;
    const ItemRef sword = Make(3001), ring = Make(5001), gloves = Make(4101), core = Make(1000025), combo = Combo(3);
    for (const ItemRef& item : {sword, ring, gloves, core, combo, Make(5)})
        depot.Add(item);
    // A flag filter carries its scope in the same byte as the item flags: 0x82 is bag 0x80 plus
    // weapon 2, and 0x8C is bag plus ring 4 and protector 8. The other filters bring a fixed
    // scope. Select on the depot does not test the scope, since filters with the bag bit find
    // items there too.
    const struct {
        const thv::CItemFilter* filter;
        std::uint8_t scope;
        std::vector<const thv::CItem*> items;
    } cases[] = {
        {new thv::CItemFlagFilter(0x82), 0x82, {sword.get()}},
        {new thv::CItemFlagFilter(0x8C), 0x8C, {gloves.get(), ring.get()}},
        {new thv::CItemKindFilter(8), 0x40, {core.get()}},
        {new thv::CEquipTypeFilter(10), 0x40, {ring.get()}},
        {new thv::CBaseIdFilter(500000), 0x80, {combo.get()}},
    };
    for (const auto& c : cases) {
        CItemList out;
        depot.Select(out, *c.filter);
        std::vector<const thv::CItem*> got;
        for (const ItemRef& e : out.GetEntries())
            got.push_back(e.get());
        // Both sides are sorted by address because the order in which Select visits the shelves is
        // not what is being checked.
        std::sort(got.begin(), got.end());
        std::vector<const thv::CItem*> want = c.items;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << int(c.scope);
        EXPECT_EQ(c.filter->GetScope(), c.scope);
        EXPECT_FALSE(c.filter->Accept(ItemRef()));
        // The table owns its filters through raw pointers, so they are freed here, after their
        // last use. An assertion that leaves the loop early would skip this, which is why the
        // checks above are EXPECT ones.
        delete c.filter;
    }
    const struct {
        ItemRef item;
        std::uint8_t flag;
    } flags[] = {{ring, 4}, {gloves, 8}, {core, 1}, {combo, 16}, {sword, 2}};
    for (const auto& f : flags)
        EXPECT_EQ(thv::GetItemContainerFlag(f.item.get()), f.flag) << int(f.flag);
}

TEST_F(ItemListsTest, ContainerFlagsAndNames)
{
    // Names may be joined by a bar or a comma, and their bits are combined: weapon 2 and ring 4
    // give 6. Double quotes around a name are dropped, single quotes are not, upper case does not
    // match, and a name that is not known adds nothing.
    const struct {
        const char* text;
        std::uint8_t flags;
    } parsed[] = {{"bag|depot", 0xC0}, {"'bag,depot'", 0}, {"weapon,ring", 6}, {"", 0},
                  {"bag, item", 0x80}, {"\"ring\"|rgcombo", 0x14}, {"Bag", 0}};
    for (const auto& p : parsed)
        EXPECT_EQ(thv::ParseContainerFlags(p.text), p.flags) << p.text;
    // When several bits are set one name wins: bag comes before depot and weapon in 0xC2, and
    // weapon before ring in 0x06.
    EXPECT_STREQ(thv::ContainerKindName(0xC2), "bag");
    EXPECT_STREQ(thv::ContainerKindName(0x06), "weapon");
    EXPECT_STREQ(thv::ContainerKindName(0x20), "unknown");
    EXPECT_EQ(thv::ContainerKindFlag("protector"), 8);
    EXPECT_EQ(thv::ContainerFlagOfSlot(4), 16);
    // The result is the storage bit itself, 0x40, not 1, so it should be tested for non-zero and
    // not compared with true.
    EXPECT_EQ(thv::HasStorageFlag(0x42), 0x40);
    EXPECT_EQ(thv::MakeBagCopyName(3, 1), "cpBag3_1");
}

TEST_F(ItemListsTest, SubListsUndoTheirChangeWhenTheSourceRefuses)
{
    // The one slot is taken, so the source must refuse the new item. The window then has to drop
    // it again, or it would show an item that its source does not hold.
    CItemList full(true); // a bag without a free slot
    CItemDepot none;
    full.SetSlotCount(1, none);
    full.AssignAll(Make(5));
    thv::CItemSubList window(&full);
    EXPECT_FALSE(window.Add(Make(6)));
    EXPECT_EQ(window.GetCount(), 0);

    CItemList source;
    const ItemRef a = Make(5), b = Make(6), c = Make(7);
    source.Add(a);
    thv::CItemSubList sub(&source);
    // Append changes the sub list alone, which is how it comes to hold b and c that the source
    // lacks. Removing either must fail and leave the order b, a, c as it was.
    sub.Append(b);
    sub.Append(a);
    sub.Append(c);
    EXPECT_FALSE(sub.Remove(c)); // the source does not hold it: put back in place
    EXPECT_FALSE(sub.RemoveId(6));
    EXPECT_EQ(sub.GetEntry(0).get(), b.get());
    EXPECT_EQ(sub.GetEntry(2).get(), c.get());
    // Item a is in both lists, so it leaves both. Add later puts it into both again, which the
    // source's count of 1 shows.
    EXPECT_TRUE(sub.RemoveAnyOf({5}));
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(sub.GetCount(), 2);
    EXPECT_TRUE(sub.Add(a));
    EXPECT_EQ(source.GetCount(), 1);
}

// ---- item list documents ----

TEST_F(ItemListsTest, SlottedBagsWriteFilledSlotsAndReadBackTheirPositions)
{
    CItemList bag(true);
    CItemDepot overflow;
    bag.SetSlotCount(12, overflow);
    bag.Add(Make(5));
    bag.Add(Make(6));
    bag.Add(Make(7));
    bag.Add(Make(8));
    // Freeing the two middle slots leaves items at 0 and 3, so the written text must name the
    // index: without it the 8 would come back in slot 1.
    bag.RemoveId(6);
    bag.RemoveId(7);
    const std::string text = XmlText(bag.CreateXml("bag_item", 0));
    EXPECT_NE(text.find("<slot index=\"0\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<slot index=\"3\">"), std::string::npos) << text;
    EXPECT_EQ(text.find("index=\"1\""), std::string::npos) << text;
    // The list starts out plain and becomes slotted through the slot elements it reads. Free slots
    // are not written, so the original 12 are lost: the highest index, 3, gives a count of 4, and
    // a caller that needs more must set the slot count again.
    CItemList read;
    ASSERT_TRUE(read.Load(text));
    EXPECT_TRUE(read.IsSlotted());
    ASSERT_EQ(read.GetCount(), 4);
    EXPECT_EQ(read.CountFreeSlots(), 2);
    EXPECT_EQ(read.GetEntry(3)->GetBaseId(), 8u);

    EXPECT_EQ(XmlText(CItemList().CreateXml("empty")), "<itemlist name=\"empty\"/>");
    CItemList plain;
    ASSERT_TRUE(plain.Load("<itemlist><item category=\"normal\" baseid=\"8\"/><item category=\"normal\" baseid=\"5\"/>"
                           "<item category=\"normal\" baseid=\"7\"/></itemlist>"));
    ASSERT_EQ(plain.GetCount(), 3);
    // Loading keeps the order of the document, here 8, 5, 7. Sorting is done by Add alone.
    EXPECT_EQ(plain.GetEntry(0)->GetBaseId(), 8u);
    EXPECT_EQ(plain.GetEntry(2)->GetBaseId(), 7u);
}

TEST_F(ItemListsTest, DepotsWriteTheirShelvesInOrderAndReadThemBack)
{
    CItemDepot depot;
    for (std::uint32_t id : {3040u, 5u, 1000025u, 5001u})
        depot.Add(Make(id));
    depot.Add(Combo(4));
    // The file is written as Stock.ITML and asked for as stock.itml, so file names are matched
    // without regard to case. Load takes either such a name or the document text itself.
    Write("tables/Stock.ITML", XmlText(depot.CreateXml("depot", 1)));
    CItemDepot read;
    ASSERT_TRUE(read.Load("stock.itml"));
    EXPECT_EQ(read.GetShelf(0).GetEntry(0)->GetBaseId(), 5u);
    EXPECT_EQ(read.GetShelf(4).GetEntry(0)->GetBaseId(), 1000025u);
    EXPECT_EQ(read.GetShelf(5).GetCount(), 1);
    EXPECT_EQ(read.GetShelf(10).GetEntry(0)->GetBaseId(), 3040u);
    EXPECT_EQ(XmlText(read.CreateXml("depot")), XmlText(depot.CreateXml("depot")));
    // The two failures are told apart: a file that does not exist throws, while text that does not
    // parse makes Load return false.
    EXPECT_THROW(read.Load("missing.itml"), bren::Common::CException);
    EXPECT_FALSE(read.Load("<itemlist>"));
}

// A stored depot and bag of every kind of item and attribute, as a save writes them: the bytes are
// those of tests/game/item/golden/depot_save.svml (THV_UPDATE_GOLDEN=1 rewrites it), and what is read
// back from them writes the same bytes again.
// An item of a kind that writes no element leaves an empty child in its list, as it did when
// every item was a node: the list keeps its end tag, a slot keeps its pair of tags.
TEST_F(ItemListsTest, ItemsWithoutAnElementLeaveTheirPlace)
{
    // Overrides nothing of CItem, so it keeps the base behaviour of producing no element when it
    // is saved.
    class Unsaved : public thv::CItem {
    public:
        Unsaved() : CItem(&record_) {}

    private:
        thv::CMoneyRecord record_{1};
    };
    const thv::ItemRef unsaved(new Unsaved());
    CItemList plain;
    plain.Append(Make(5));
    plain.Append(unsaved);
    // The item without an element still counts as a child, so the end tag follows directly after
    // the first item. In the slotted list below, slot 0 is free and is left out, while slot 1 is
    // filled and keeps its empty pair of tags.
    EXPECT_EQ(XmlText(plain.CreateXml("l")),
              "<itemlist name=\"l\">\n\t<item category=\"normal\" baseid=\"5\"/></itemlist>");
    CItemList slotted(true);
    slotted.Append(ItemRef());
    slotted.Append(unsaved);
    slotted.Append(Make(5));
    EXPECT_EQ(XmlText(slotted.CreateXml("b")), "<itemlist name=\"b\">\n\t<slot index=\"1\"></slot>\n\t<slot index=\"2\">\n"
                                               "\t\t<item category=\"normal\" baseid=\"5\"/>\n\t</slot>\n</itemlist>");
}

TEST_F(ItemListsTest, SavedDepotsKeepTheirBytesAndReadBackWhole)
{
    // A sword whose values vary, so that it keeps its potential.
    std::vector<EquipRow> rows(6);
    const std::uint32_t ids[] = {3001, 3040, 5001, 4101, 4203, 3002};
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].id = ids[i];
    // Only the last row, 3002, is changed, and there every second range value. Equipment must be
    // called after this, as it takes the finished rows.
    for (std::size_t r = 0; r < rows[5].ranges.size(); r += 2)
        rows[5].ranges[r] = 1;
    Regions({{3001, 2}, {3040, 4}, {5001, 10}, {4101, 30}, {4203, 42}, {3002, 2}});
    Equipment(rows);
    // Mixes items that carry a seed with items that carry written-out values, and puts quotes,
    // angle brackets, a tab and a line break into attributes, so that the writer has to escape
    // them again to reproduce the text.
    const std::string stored =
        "<itemlist name=\"depot\">"
        "<item category=\"normal\" baseid=\"5\"/><item category=\"normal\" baseid=\"7\" src=\"3001\"/>"
        "<item category=\"tune\" baseid=\"1011\" seed=\"3\"/>"
        "<item category=\"skill\" baseid=\"6000\" seed=\"4\" abp=\"12\"/>"
        "<item category=\"mobcore\" baseid=\"1000025\" seed=\"5\"/>"
        "<item category=\"mobcore\" baseid=\"1000025\" src=\"9\" rank=\"3\" key=\"a&amp;b &quot;c&quot; &lt;d&gt;&#9;\" "
        "hp=\"40\" ip=\"7\" skill=\"1:2:3\" ai=\"rule &lt;x&gt;&#10;\" status=\"1:2:3:4:5:6\" attribute=\"0:1:0:1:0:1\"/>"
        "<item category=\"equip\" baseid=\"3001\" seed=\"11\" equiped=\"true\"/>"
        "<item category=\"equip\" baseid=\"3040\" src=\"77\" capacity=\"12\" boostlv=\"2\" abp=\"30\" durability=\"18/20\" "
        "status=\"1:0:0:0:0:-2\" attribute=\"0:0:3:0:0:0\" mob=\"0:0:0:0:0:1\">"
        "<tuneslot index=\"1\"><item category=\"tune\" baseid=\"1011\" seed=\"2\"/></tuneslot>"
        "<skillslot index=\"0\"><item category=\"skill\" baseid=\"6000\" seed=\"2\"/></skillslot></item>"
        "<item category=\"equip\" baseid=\"3002\" seed=\"14\"/><item category=\"equip\" baseid=\"5001\" seed=\"12\"/>"
        "<item category=\"equip\" baseid=\"4101\" seed=\"13\"/>"
        "</itemlist>";
    CItemDepot depot;
    ASSERT_TRUE(depot.Load(stored));
    depot.Add(thv::MakeRegisteredComboItem("combo", "note", "author", 1700000000u, 3, 100, 1, 0, 2, 0x700, {6000}, {},
                                           {}, {1, 2}, "\x01\x02\x0D"));
    CItemList bag(true);
    CItemDepot overflow;
    bag.SetSlotCount(4, overflow);
    bag.Add(Make(5));
    bag.Add(Make(3001, 8));
    // Slot 0 is freed again, so the saved bag starts at index 1 and the golden bytes cover a gap
    // as well.
    bag.RemoveId(5);
    auto save = [](thv::CItemListBase& list, const char* name) {
        const bren::ByteArray text = thv::MakeSaveText(list.CreateXml(name, 1));
        // The string is built from pointer and length, so that the comparison covers all bytes and
        // does not depend on a terminator.
        return std::string(reinterpret_cast<const char*>(text.get(0)), text.size());
    };
    const std::string depotText = save(depot, "depot");
    const std::string bagText = save(bag, "bag_item");

    const std::filesystem::path path = thvtest::SourceDir() / "tests/game/item/golden/depot_save.svml";
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before it is opened for reading below. With the variable set, the golden comparison
    // checks the text against itself. Binary mode keeps line ends unchanged on all platforms.
    if (const char* update = std::getenv("THV_UPDATE_GOLDEN"); update && std::string(update) == "1")
        std::ofstream(path, std::ios::binary) << depotText << bagText;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream golden;
    golden << in.rdbuf();
    // A missing golden file reads as an empty string and fails here. The texts are compared with
    // == to avoid a line by line difference, and are printed in full on failure.
    EXPECT_TRUE(depotText + bagText == golden.str()) << depotText << bagText;

    CItemDepot readDepot;
    ASSERT_TRUE(readDepot.Load(depotText));
    EXPECT_TRUE(save(readDepot, "depot") == depotText);
    CItemList readBag;
    ASSERT_TRUE(readBag.Load(bagText));
    EXPECT_TRUE(save(readBag, "bag_item") == bagText);
    // An empty log shows that none of the loads above refused an element; a silently dropped item
    // would otherwise surface only as a difference in bytes.
    EXPECT_EQ(Log(), "");
}

TEST_F(ItemListsTest, ListsNestedInALargerDocumentHandTheParseBack)
{
    // Stands for a larger document that contains a list. It hands the parse to the list at the
    // start tag and gets it back once the list has ended, which the after element proves: its
    // start tag must arrive here again.
    class Owner : public bren::CXmlReader {
    public:
        void OnStartElement(const char* name, const char** attributes) override
        {
            if (std::string(name) == "itemlist")
                list.BeginNestedParse(*this);
            else if (std::string(name) == "after")
                after = GetAttribute(attributes, "n", text);
        }
        CItemList list;
        bool after = false;
        std::string text;
    } owner;
    const std::string doc = "<save><itemlist name=\"bag\"><slot index=\"1\"><item category=\"normal\" baseid=\"5\"/>"
                            "</slot></itemlist><after n=\"1\"/></save>";
    ASSERT_TRUE(owner.Parse(doc.data(), static_cast<int>(doc.size()), true));
    EXPECT_TRUE(owner.after);
    EXPECT_FALSE(owner.list.IsReading());
    // The document names only slot 1, so the count of 2 includes the free slot 0 before it.
    EXPECT_EQ(owner.list.GetCount(), 2);
}

TEST_F(ItemListsTest, ItemDocumentsFillTheTuneAndSkillSlots)
{
    thv::CItmlReader reader;
    const std::string doc = "<?xml version=\"1.0\"?><item category=\"equip\" baseid=\"3001\">"
                            "<tuneslot index=\"1\"><item category=\"tune\" baseid=\"1011\" seed=\"2\"/></tuneslot>"
                            "<skillslot index=\"0\"><item category=\"skill\" baseid=\"6000\" seed=\"2\"/></skillslot>"
                            "</item>";
    const ItemRef item = reader.Read(doc);
    ASSERT_FALSE(item.empty());
    const auto& weapon = dynamic_cast<const thv::CEquipmentItem&>(*item);
    ASSERT_FALSE(weapon.TuneSlotAt(1).empty());
    EXPECT_EQ(weapon.TuneSlotAt(1)->GetBaseId(), 1011u);
    ASSERT_FALSE(weapon.SkillSlotAt(0).empty());
    EXPECT_EQ(weapon.SkillSlotAt(0)->GetBaseId(), 6000u);
    // State 2 is what a slot reports once it holds an item, for tune and skill slots alike.
    EXPECT_EQ(weapon.GetTuneSlotState(1), 2);
    EXPECT_EQ(weapon.GetSkillSlotState(0), 2);

    // A tune of a newer program is dropped, the weapon stays; only the tune's id is recorded.
    CItemList list;
    // The two refused tunes sit in different places: 1100 inside a weapon's slot and 1020 as an
    // entry of the list. The first leaves an empty slot, the second leaves no entry at all, so the
    // count is 1.
    ASSERT_TRUE(list.Load("<itemlist><item category=\"equip\" baseid=\"3001\"><tuneslot index=\"0\">"
                          "<item category=\"tune\" baseid=\"1100\" seed=\"1\"/></tuneslot></item>"
                          "<item category=\"tune\" baseid=\"1020\" seed=\"1\"/></itemlist>"));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(dynamic_cast<const thv::CEquipmentItem&>(*list.GetEntry(0)).TuneSlotAt(0).empty());
    EXPECT_EQ(thv::GetDroppedIds(), "1020,1100");
    thv::ClearDroppedIds();
    EXPECT_EQ(thv::GetDroppedIds(), "");
    EXPECT_FALSE(thv::AcceptLoadedItem(ItemRef()));
}

TEST_F(ItemListsTest, ReadFailuresAreLoggedAndMissingAttributesThrow)
{
    thv::CItmlReader reader;
    // Empty text gives no item and no log line, which is why the log below holds just two entries.
    // The word weapon is tried as a document, while gone.itml further down is looked up as a file.
    EXPECT_TRUE(reader.Read("").empty());
    EXPECT_TRUE(reader.Read("weapon").empty());
    EXPECT_TRUE(reader.Read("<?xml version=\"1.0\"?><item").empty());
    EXPECT_EQ(Log(), "Failed Parse:weapon\nFailed Parse:<?xml version=\"1.0\"?><item\n");
    // A missing item file is no item, said in the log.
    EXPECT_TRUE(reader.Read("gone.itml").empty());
    EXPECT_NE(Log().find("NotFound:gone.itml\nFailed Read:gone.itml\n"), std::string::npos) << Log();

    // The number in brackets is the line of the document where the element stands. The line breaks
    // in the texts are there to move it to 2 and 3.
    const struct {
        const char* doc;
        const char* message;
    } thrown[] = {{"<itemlist>\n<slot/></itemlist>", "NotFound:index(2)"},
                  {"<itemlist>\n\n<item baseid=\"5\"/></itemlist>", "NotFound:category(3)"},
                  {"<itemlist><item category=\"equip\" baseid=\"3001\"><tuneslot/></item></itemlist>",
                   "NotFound:index(1)"}};
    for (const auto& t : thrown) {
        CItemList list;
        try {
            list.Load(t.doc);
            // Reached only when Load returns normally; without it a reader that stopped throwing
            // would pass the test.
            ADD_FAILURE() << t.doc;
        } catch (const bren::Common::CException& e) {
            EXPECT_NE(std::string(e.what()).find(t.message), std::string::npos) << e.what();
        }
    }
}

TEST_F(ItemListsTest, ElementsTheWriterNeverMakesAreDroppedAndTheRestLoads)
{
    // Each line one refused element; the items 5 and the weapon still load.
    const std::string doc =
        "<itemlist>\n"
        "<slot index=\"-1\"><item category=\"normal\" baseid=\"6\"/></slot>\n"
        "<slot index=\"1000\"><item category=\"normal\" baseid=\"6\"/></slot>\n"
        "<slot index=\"0\"><item category=\"normal\" baseid=\"5\"/></slot>\n"
        "<slot index=\"1\"><item category=\"equip\" baseid=\"3001\"><tuneslot index=\"5\"><item "
        "category=\"tune\" baseid=\"1011\" seed=\"1\"/></tuneslot><item category=\"normal\" baseid=\"7\"/></item></slot>\n"
        "<slot index=\"2\"><item category=\"normal\" baseid=\"5\"><skillslot index=\"0\"/></item></slot>\n"
        "<slot index=\"3\"><item category=\"normal\" baseid=\"99\"/></slot>\n"
        "<slot index=\"4\"><item category=\"mobcore\" baseid=\"1000777\" seed=\"1\"/></slot>\n"
        "<slot index=\"5\"><item category=\"equip\" baseid=\"3999\"><tuneslot index=\"0\"><item category=\"tune\" "
        "baseid=\"1011\" seed=\"1\"/></tuneslot></item></slot>\n"
        "</itemlist>";
    CItemList list;
    ASSERT_TRUE(list.Load(doc));
    // Slots -1 and 1000 are refused whole and do not stretch the list. The items refused in slots
    // 3 to 5 leave those slots free, so the count is 6.
    ASSERT_EQ(list.GetCount(), 6);
    EXPECT_EQ(list.GetEntry(0)->GetBaseId(), 5u);
    const auto& weapon = dynamic_cast<const thv::CEquipmentItem&>(*list.GetEntry(1));
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(weapon.TuneSlotAt(i).empty()) << i;
    EXPECT_EQ(list.GetEntry(2)->GetBaseId(), 5u);
    for (int i = 3; i < 6; ++i)
        EXPECT_TRUE(list.GetEntry(i).empty()) << i;
    // The ids come in ascending numeric order, not in document order, where 1000777 stands before
    // 3999. Items refused for their place, such as 6 and 7, are not recorded.
    EXPECT_EQ(thv::GetDroppedIds(), "99,3999,1000777");
    EXPECT_EQ(Log(), "Invalid:slot(2)\nInvalid:slot(3)\nInvalid:tuneslot(5)\nInvalid:item(5)\nInvalid:item(5)\n"
                     "Invalid:skillslot(6)\nInvalid:item(7)\nInvalid:item(8)\nInvalid:item(9)\n");
}

TEST_F(ItemListsTest, EquipmentListsKeepTheLastItemOfEachRegion)
{
    thv::CEquipListReader reader;
    // Every region here is 80: the last top-level equipment wins, nested items are skipped.
    ASSERT_TRUE(reader.Load("<itemlist><item category=\"equip\" baseid=\"3001\"/><item category=\"equip\" "
                            "baseid=\"0xBE0\"><item category=\"equip\" baseid=\"5001\"/></item><item "
                            "category=\"normal\" baseid=\"4203\"/><item category=\"equip\" baseid=\"9999\"/></itemlist>"));
    EXPECT_EQ(reader.Find(80), 3040u);
    EXPECT_EQ(reader.Find(90), 0u);
    EXPECT_EQ(reader.GetMap()->size(), 1u);
    // Passing a map makes the reader add to it: region 90 stays and region 80 comes from the file,
    // giving two entries. A single item works as the root element, without a list around it.
    thv::EquipMapRef shared(new thv::EquipMap{{90, 5001}});
    Write("tables/kit.itml", "<item category=\"equip\" baseid=\"4203\"/>");
    ASSERT_TRUE(reader.Load("KIT.itml", shared));
    EXPECT_EQ(shared->size(), 2u);
    EXPECT_THROW(reader.Load("<itemlist><item category=\"equip\"/></itemlist>"), bren::Common::CException);
}

} // namespace
