/*
 * Checks the values that items carry and the XML attributes they become: the capped counter behind
 * durability, number texts, the stat block with its three groups, and the money and table items.
 * Most tests run a table of inputs through one function and compare the outcome, including
 * malformed, overflowing and absent input. Written elements are collected in a tree sink and
 * inspected through the two helpers Attribute and AttributeNames. StatItem and Counted are minimal
 * items that let stat groups and handle lifetime be tested without item tables.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "framework/core/exception.h"
#include "framework/io/xml_reader.h"
#include "game/item/durability.h"
#include "game/item/item.h"
#include "game/item/item_stats.h"
#include "game/item/table_item.h"
#include "tests/game/item/item_fixture.h"

namespace {

// An absent attribute gives a marker text, so that it can be told from one written with an empty
// value. A node that is not an element makes the cast throw and the test fail.
std::string Attribute(const bren::XmlNodeRef& node, const std::string& name)
{
    const auto& element = dynamic_cast<const bren::CXmlElement&>(*node);
    for (const auto& [n, v] : element.GetAttributes())
        if (n == name)
            return v;
    return "<none>";
}

// The names keep the order in which they were written, so comparing the whole vector checks order
// and absence together.
std::vector<std::string> AttributeNames(const bren::XmlNodeRef& node)
{
    std::vector<std::string> names;
    for (const auto& [n, v] : dynamic_cast<const bren::CXmlElement&>(*node).GetAttributes())
        names.push_back(n);
    return names;
}

TEST(Durability, CappedCounter)
{
    // The constructor already caps the current value: 50 of at most 40 becomes 40.
    thv::CCappedU16 made(50, 40);
    EXPECT_EQ(made.GetCurrent(), 40);
    EXPECT_EQ(made.GetMaximum(), 40);

    const struct {
        std::uint16_t current, maximum;
        // An int and not a 16-bit value, so that -1 stays distinct from the 0xFFFF that is added
        // in some rows.
        int add;                    // -1: none
        std::uint16_t use;          // with add -1
        // The first flag says what happens when too little is left. With 4 left and 10 wanted,
        // false keeps the 4 and true drains the counter to 0, yet both return false because the
        // full amount was not there. Adding 0xFFFF to a full 65535 must not wrap around.
        bool empty, result;
        std::uint16_t after;
    } cases[] = {
        {3, 40, 0xFFFF, 0, false, true, 40}, {38, 40, 5, 0, false, true, 40}, {65535, 65535, 0xFFFF, 0, false, true, 65535},
        {4, 40, -1, 10, false, false, 4},    {4, 40, -1, 10, true, false, 0}, {4, 40, -1, 4, false, true, 0},
        {30, 40, -1, 7, true, true, 23},
    };
    for (const auto& c : cases) {
        thv::CCappedU16 counter(c.current, c.maximum);
        if (c.add >= 0) {
            counter.Add(static_cast<std::uint16_t>(c.add));
        } else {
            EXPECT_EQ(counter.Use(c.use, c.empty), c.result) << c.current << " use " << c.use;
        }
        EXPECT_EQ(counter.GetCurrent(), c.after) << c.current;
        EXPECT_EQ(counter.GetMaximum(), c.maximum);
    }
}

TEST(Durability, InitFromARange)
{
    // Without a quality the maximum is the middle of the range, rounded down: (20 + 41) / 2 gives
    // 30. A stored maximum is used instead but capped at the high end, so 60 becomes 40. Quality
    // 0, 5000 and 9999 give 20, 30 and 40 in the range 20 to 40. A stored current of 0 with no
    // maximum starts full.
    const struct {
        std::int32_t low, high;
        std::uint16_t current, maximum;
        int quality; // -1: none
        std::uint16_t expectCurrent, expectMaximum;
    } cases[] = {
        {20, 41, 0, 0, -1, 30, 30},     {20, 40, 35, 60, -1, 35, 40}, {20, 40, 50, 30, -1, 30, 30},
        {20, 40, 40, 0, 9999, 40, 40},  {20, 40, 40, 0, 0, 20, 20},   {20, 40, 10, 0, 5000, 10, 30},
        {0, 0, 0, 0, -1, 0, 0},
    };
    for (const auto& c : cases) {
        thv::CCappedU16 counter;
        // A negative quality in the table is passed as no value, which is a different case from
        // quality 0.
        thv::InitDurability(counter, c.current, c.maximum, thv::DurabilityRange{c.low, c.high},
                            c.quality < 0 ? std::nullopt : std::optional<std::int32_t>(c.quality));
        EXPECT_EQ(counter.GetCurrent(), c.expectCurrent) << c.low << ".." << c.high << " q " << c.quality;
        EXPECT_EQ(counter.GetMaximum(), c.expectMaximum) << c.low << ".." << c.high << " q " << c.quality;
    }
}

TEST(Durability, AttributeTexts)
{
    bren::CXmlTreeSink none;
    none.Open("item");
    // A maximum of 0 means the item has no durability, so no attribute is written, whatever
    // current value was passed in.
    thv::WriteDurability(thv::CCappedU16(5, 0), none);
    EXPECT_TRUE(AttributeNames(none.GetRoot()).empty());
    bren::CXmlTreeSink some;
    some.Open("item");
    thv::WriteDurability(thv::CCappedU16(35, 40), some);
    EXPECT_EQ(Attribute(some.GetRoot(), "durability"), "35/40");

    bren::CXmlReader reader;
    const struct {
        const char* text; // null: absent
        std::uint16_t current, maximum;
    } reads[] = {{"35/40", 35, 40}, {"7", 0, 0}, {"", 0, 0}, {nullptr, 0, 0}, {"a/b", 0, 0}, {" 3/ 4", 3, 4}};
    for (const auto& r : reads) {
        // Attributes come as name and value pointers in turn, ended by a null. Setting the first
        // pointer to null therefore makes an empty list, which is the absent case.
        const char* attributes[] = {"durability", r.text, nullptr};
        if (r.text == nullptr)
            attributes[0] = nullptr;
        // Starting at 99 shows that a failed read sets both numbers to 0 and does not leave them
        // alone. ReadAttributeI16 below behaves the other way round and keeps the old value.
        std::uint16_t current = 99, maximum = 99;
        thv::ReadDurability(reader, attributes, current, maximum);
        EXPECT_EQ(current, r.current) << (r.text ? r.text : "absent");
        EXPECT_EQ(maximum, r.maximum) << (r.text ? r.text : "absent");
    }

    // Values outside the 16-bit range are refused and not cut down: 40000 leaves the 5 in place.
    // Hexadecimal is accepted, and both ends of the range, 32767 and -32768, can be read.
    const struct {
        const char* text;
        bool read;
        std::int16_t value;
    } shorts[] = {{"40000", false, 5}, {"0x7fff", true, 32767}, {"-32768", true, -32768}, {"-32769", false, 5},
                  {"x", false, 5}};
    for (const auto& s : shorts) {
        const char* attributes[] = {"v", s.text, nullptr};
        std::int16_t value = 5;
        EXPECT_EQ(thv::ReadAttributeI16(reader, attributes, "v", value), s.read) << s.text;
        EXPECT_EQ(value, s.value) << s.text;
    }
    std::int16_t untouched = 5;
    EXPECT_FALSE(thv::ReadAttributeI16(reader, nullptr, "v", untouched));

    // A text is read to its end and no further, however long it is.
    const std::string padded = std::string(40, ' ') + "7/9";
    // The first view covers just 12/34 of a longer text, so the 5 behind it must not be read. A
    // slash with nothing after it makes the whole text invalid, and both numbers become 0.
    const struct {
        std::string_view text;
        std::uint16_t current, maximum;
    } views[] = {{std::string_view("12/345", 5), 12, 34},
                 {std::string_view("12/", 3), 0, 0},
                 {padded, 7, 9}};
    for (const auto& v : views) {
        std::uint16_t current = 99, maximum = 99;
        thv::ParseDurability(v.text, current, maximum);
        EXPECT_EQ(current, v.current) << v.text;
        EXPECT_EQ(maximum, v.maximum) << v.text;
    }

    EXPECT_EQ(thv::U16ToText(65535), "65535");
    EXPECT_EQ(thv::JoinShorts({}, ":"), "");
    EXPECT_EQ(thv::JoinShorts({-1, 0, 300}, ":"), "-1:0:300");
    std::vector<std::int16_t> list = {1, 2, 3};
    // The count limits the fill to the first two values, so the 3 stays.
    thv::FillShorts(list, 2, 9);
    EXPECT_EQ(list, (std::vector<std::int16_t>{9, 9, 3}));
}

TEST(StatBlock, Texts)
{
    const thv::CItemStatBlock zeros("", "", "");
    for (const auto& e : zeros.entries)
        EXPECT_EQ(e.base, 0);
    // Six numbers per group go to entries 2 to 7, 8 to 13 and 14 to 19. The seventh status number
    // is ignored and does not spill into entry 8, which holds -7 from the second text. Leading
    // blanks and a plus sign are allowed.
    const thv::CItemStatBlock block("1:2:3:4:5:6:7", " -7:+8:0:0:0:1", "10:20:30:40:50:60");
    EXPECT_EQ(block.entries[2].base, 1);
    EXPECT_EQ(block.entries[7].base, 6);
    EXPECT_EQ(block.entries[7].total, 6);
    EXPECT_EQ(block.entries[8].base, -7);
    EXPECT_EQ(block.entries[9].base, 8);
    EXPECT_EQ(block.entries[19].base, 60);
    EXPECT_EQ(block.entries[20].base, 0);
    // Numbers too large for 32 bits wrap around and are not clamped: 2147483648 becomes the
    // smallest value and -2147483649 the largest.
    const thv::CItemStatBlock wide("2147483648:-2147483649:1: 2:\t3:4", "", "");
    EXPECT_EQ(wide.entries[2].base, INT32_MIN);
    EXPECT_EQ(wide.entries[3].base, INT32_MAX);
    EXPECT_EQ(wide.entries[5].base, 2);

    // The groups are checked in the order status, attribute, mob, and the first bad one is named,
    // so a row with several faults expects the earliest. A non-empty group needs six numbers, and
    // a blank between a number and its colon is refused although a leading one is not.
    const struct {
        const char *status, *attribute, *mob, *error;
    } bad[] = {{"1:2:3", "", "", "Invalid status"},
               {"1:2:3:4:5:6", "1:2", "x", "Invalid attribute"},
               {"", "", "1:2:3:4:5", "Invalid mob"},
               {"a", "b", "c", "Invalid status"},
               {"1 :2:3:4:5:6", "", "", "Invalid status"},
               {"1:2:3:4:5:-", "", "", "Invalid status"},
               {"1:2:3:4:5:6", "1:2:3:4:5:", "", "Invalid attribute"}};
    for (const auto& b : bad) {
        try {
            thv::CItemStatBlock failed(b.status, b.attribute, b.mob);
            ADD_FAILURE() << b.error;
        } catch (const bren::Common::CException& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("error:") + b.error), std::string::npos) << e.what();
        }
    }

    // Texts read in place end where the attribute does, not at the next NUL.
    const std::string_view cut("1:2:3:4:5:67:8", 11);
    const thv::CItemStatBlock ending(cut, cut.substr(0, 0), "");
    EXPECT_EQ(ending.entries[7].base, 6);
    EXPECT_EQ(ending.entries[8].base, 0);
    try {
        thv::CItemStatBlock shortened(std::string_view("1:2:3:4:5:6", 9), "", "");
        ADD_FAILURE() << "five numbers read as six";
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("error:Invalid status"), std::string::npos) << e.what();
    }

    thv::CItemStatBlock entries("", "", "");
    EXPECT_EQ(&thv::EntryForFlagBit(entries, 0x2), &entries.entries[1]);
    // With more than one bit set the lowest decides: 0x6 has bits 1 and 2 and gives entry 1.
    EXPECT_EQ(&thv::EntryForFlagBit(entries, 0x6), &entries.entries[1]);
    EXPECT_EQ(&thv::EntryForFlagBit(entries, 0x80000000u), &entries.entries[31]);
}

// The smallest concrete stat item. It owns the record that its base is given, so the record lives
// as long as the item.
class StatItem : public thv::CStatItem {
public:
    StatItem(const std::string& s, const std::string& a, const std::string& m) : CStatItem(&record_, s, a, m) {}

private:
    thv::CMoneyRecord record_{0};
};

TEST(StatBlock, ElementAndGroupsWritten)
{
    // The six attribute values answer to the bits from 0x100 upwards, so the first and third give
    // 0x100 + 0x400 = 0x500. A 19 beside a 20 still counts, while three equal values give no
    // element.
    const struct {
        const char* attribute;
        std::uint32_t element;
    } elements[] = {{"20:0:19:0:0:0", 0x500}, {"20:0:0:0:0:0", 0x100}, {"20:20:20:0:0:0", 0}, {"", 0}};
    for (const auto& e : elements)
        EXPECT_EQ(StatItem("", e.attribute, "").GetElement(), e.element) << e.attribute;
    // Bonuses count toward the element.
    StatItem boosted("", "20:0:0:0:0:0", "");
    // The bit 0x400 is entry 10, the third attribute value. A bonus of 19 there must give the same
    // result as the base value 19 in the first row above.
    thv::EntryForFlagBit(boosted.GetStats(), 0x400).bonus = 19;
    EXPECT_EQ(boosted.GetElement(), 0x500u);

    // Values are written as 16-bit numbers, and a group of zeros is left out. 65536 becomes 0 in
    // 16 bits, so the status group vanishes here, while 70000 further down is written as 70000 -
    // 65536 = 4464.
    StatItem item("65536:0:0:0:0:0", "0:0:0:0:0:-3", "");
    thv::EntryForFlagBit(item.GetStats(), 0x4000).bonus = 9; // bonuses are never written
    bren::CXmlTreeSink element;
    element.Open("item");
    item.WriteStatGroups(element);
    EXPECT_EQ(AttributeNames(element.GetRoot()), (std::vector<std::string>{"attribute"}));
    EXPECT_EQ(Attribute(element.GetRoot(), "attribute"), "0:0:0:0:0:-3");
    StatItem wide("70000:1:2:3:4:5", "", "1:1:1:1:1:1");
    bren::CXmlTreeSink both;
    both.Open("item");
    wide.WriteStatGroups(both);
    EXPECT_EQ(AttributeNames(both.GetRoot()), (std::vector<std::string>{"status", "mob"}));
    EXPECT_EQ(Attribute(both.GetRoot(), "status"), "4464:1:2:3:4:5");
    EXPECT_EQ(item.GetPrice(), 0);
    EXPECT_EQ(item.GetSellPrice(), 0u);
    EXPECT_TRUE(item.CreateXml().empty());
}

// An item made with its count in one block lives while any handle does, is destroyed once, and
// a constructor that throws leaves nothing behind.
TEST(MakeItem, LivesWhileAHandleDoes)
{
    // Counts itself in an int of the test, so a missing or repeated destructor call shows up as a
    // wrong number. MakeItem has to pass that int on by reference, or the test's own variable
    // would not change.
    class Counted : public thv::CItem {
    public:
        explicit Counted(int& alive) : CItem(&record_), alive_(alive) { ++alive_; }
        ~Counted() override { --alive_; }

    private:
        thv::CMoneyRecord record_{7};
        int& alive_;
    };
    int alive = 0;
    thv::ItemRef first = thv::MakeItem<Counted>(alive);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(first->GetBaseId(), 0u);
    thv::ItemRef second = first;
    // Releasing the first of two handles must not destroy the item; the count falls to 0 only with
    // the second.
    first.release();
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(second.use_count(), 1);
    second.release();
    EXPECT_EQ(alive, 0);

    EXPECT_THROW(thv::MakeItem<StatItem>("1:2", "", ""), bren::Common::CException);
    const thv::ItemRef stats = thv::MakeItem<StatItem>("1:2:3:4:5:6", "", "");
    EXPECT_EQ(dynamic_cast<const thv::CStatItem&>(*stats).GetStats().entries[7].base, 6);
}

class ItemElementsTest : public itemtest::ItemTablesTest {};

TEST_F(ItemElementsTest, MoneyRoundTrip)
{
    // The currency text is set before the item is named, since GetName appends it to the amount,
    // giving 2500G.
    Strings("currency\tG\n");
    bren::XmlNodeRef element = thv::CreateMoneyItem(2500)->CreateXml();
    EXPECT_EQ(dynamic_cast<const bren::CXmlElement&>(*element).GetName(), "item");
    EXPECT_EQ(AttributeNames(element), (std::vector<std::string>{"category", "price"}));
    EXPECT_EQ(Attribute(element, "category"), "money");
    EXPECT_EQ(Attribute(element, "price"), "2500");

    bren::CXmlReader reader;
    // The src attribute is there to be ignored: money reports 0 for it and does not write it out
    // again.
    const char* attributes[] = {"category", "money", "price", "2500", "src", "7", nullptr};
    thv::ItemRef back = thv::ReadMoneyXml(reader, attributes);
    EXPECT_EQ(back->GetName(), "2500G");
    EXPECT_EQ(back->GetSrc(), 0u);
    EXPECT_EQ(AttributeNames(back->CreateXml()), (std::vector<std::string>{"category", "price"}));
    // A missing or unreadable price gives an amount of 0 and no exception, in contrast to a table
    // item, which cannot do without its baseid.
    const char* without[] = {"category", "money", nullptr};
    EXPECT_EQ(thv::ReadMoneyXml(reader, without)->AsMoney()->amount, 0u);
    const char* notNumber[] = {"price", "lots", nullptr};
    EXPECT_EQ(thv::ReadMoneyXml(reader, notNumber)->AsMoney()->amount, 0u);
}

TEST_F(ItemElementsTest, TableItemRoundTrip)
{
    Normal(itemtest::NormalRow(1, "Herb", 0));
    Important(itemtest::Join({"9001", "1", "", "", "Town Pass", "Lets you through"}));
    bren::CXmlReader reader;
    // The kind chooses the table that is searched, so id 1 is found as kind 1 but refused as kind
    // 2. Refusal is an empty handle, not an exception. A src of 0 means none and is not written
    // back.
    const struct {
        std::int32_t kind;
        const char* baseid;
        const char* src;
        const char* category; // null: refused
    } cases[] = {{1, "1", "0", "normal"}, {1, "1", "12", "normal"}, {2, "9001", nullptr, "important"},
                 {0, "1", nullptr, nullptr}, {1, "2", nullptr, nullptr}, {2, "1", nullptr, nullptr},
                 {5, "6001", nullptr, nullptr}};
    for (const auto& c : cases) {
        // A null src ends the array after the baseid pair. The entry is set to null at index 2,
        // where the next name would stand.
        const char* attributes[] = {"baseid", c.baseid, "src", c.src, nullptr};
        if (c.src == nullptr)
            attributes[2] = nullptr;
        thv::ItemRef item = thv::ReadTableItemXml(c.kind, reader, attributes);
        ASSERT_EQ(item.empty(), c.category == nullptr) << c.kind << " " << c.baseid;
        if (item.empty())
            continue;
        bren::XmlNodeRef element = item->CreateXml();
        EXPECT_EQ(Attribute(element, "category"), c.category);
        EXPECT_EQ(Attribute(element, "baseid"), c.baseid);
        const bool withSrc = c.src != nullptr && std::string(c.src) != "0";
        EXPECT_EQ(Attribute(element, "src"), withSrc ? c.src : "<none>");
    }
    // Without a baseid there is nothing to look up, so this throws where an unknown id gives an
    // empty handle. The check stops at the bracket because a position number follows it.
    const char* noBase[] = {"src", "3", nullptr};
    try {
        thv::ReadTableItemXml(1, reader, noBase);
        ADD_FAILURE() << "no exception";
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("error:NotFound:baseid("), std::string::npos) << e.what();
    }
}

} // namespace
