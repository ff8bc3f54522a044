/*
 * Checks the store of named, typed script variables and the helpers that read typed values from
 * XML attributes. Variables are set through Get, written as a "variable" element and read back by
 * a store that takes over a running parse and returns it at the end tag. The merge, erase and
 * throwaway tests fix which entries are shared, removed or forgotten.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "framework/core/exception.h"
#include "framework/io/xml_reader.h"
#include "game/player/variable_store.h"
#include "game/player/xml_attributes.h"

namespace {

using thv::CVariableStore;

// A document reader that hands every "variable" element to the store.
class Parent : public bren::CXmlReader {
public:
    explicit Parent(CVariableStore& store) : store_(store) {}
    void OnStartElement(const char* name, const char**) override
    {
        // From here the store receives the elements until its own end tag, so seen lists just the
        // ones that reach this reader.
        if (std::string(name) == "variable")
            store_.BeginRead(*this);
        else
            seen.push_back(name);
    }
    bool Read(const std::string& text) { return Parse(text.data(), static_cast<int>(text.size()), true) == 1; }
    std::vector<std::string> seen;

private:
    CVariableStore& store_;
};

std::string Text(const bren::XmlNodeRef& node)
{
    std::ostringstream out;
    node->Write(out, "");
    return out.str();
}

// Reads the cell's memory as an int without checking its type, so it must be used on int entries
// only.
std::int32_t IntOf(const bren::CTypedValue& v) { return *static_cast<std::int32_t*>(v.GetData()); }

TEST(VariableStore, WritesNonNilEntriesInByteOrder)
{
    CVariableStore store;
    // Byte order puts "B" (0x42) before "b" (0x62), and "b" before the longer "bb". The entries
    // are set in another order to show that the output is sorted.
    store.Get("b").SetInt(1);
    store.Get("B").SetString("x<y");
    store.Get("bb").SetBool(true);
    store.Get("never"); // made by a read: nil, not written
    store.Get("pos").SetVec3({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(Text(store.Write("global")),
              "<variable name=\"global\">\n\t<var name=\"B\" type=\"string\" value=\"x&lt;y\"/>"
              "\n\t<var name=\"b\" type=\"int\" value=\"1\"/>\n\t<var name=\"bb\" type=\"bool\" value=\"true\"/>"
              "\n\t<var name=\"pos\" type=\"vec3\" value=\"1.000000f:2.000000f:3.000000f\"/>\n</variable>");
    // A store that holds nothing but nil still writes its element, just without children.
    CVariableStore onlyNil;
    onlyNil.Get("a");
    EXPECT_EQ(Text(onlyNil.Write("hero")), "<variable name=\"hero\"/>");
}

TEST(VariableStore, ReadsItsElementAndGivesTheParseBack)
{
    CVariableStore store;
    // Set before the parse, to show that reading adds to a store and does not empty it first.
    store.Get("keep").SetInt(9);
    Parent parent(store);
    ASSERT_TRUE(parent.Read("<svml><variable name=\"global\">"
                            "<var name=\"p\" type=\"vec3\" value=\"1,2,3\"/>"
                            "<var name=\"q\" type=\"vec3\" value=\"4.5f,5f,6\"/>"
                            "<var name=\"n\" type=\"int\" value=\"5\"/><var name=\"n\" type=\"string\" value=\"five\"/>"
                            "<var name=\"odd\" type=\"colour\" value=\"1\"/><var name=\"keep\" type=\"colour\" value=\"1\"/>"
                            "<Var name=\"cap\" type=\"int\" value=\"1\"/>"
                            // An end tag in capitals also ends the hand-over.
                            "<VARIABLE/><var name=\"late\" type=\"int\" value=\"1\"/>"
                            "</variable><after/></svml>"));
    EXPECT_FALSE(store.IsReading());
    // The "var" here is "late": the end of VARIABLE has already returned the parse, so the element
    // reaches the parent and not the store. "Var" was still handed to the store, which ignored it
    // because the element name is compared with its case.
    EXPECT_EQ(parent.seen, (std::vector<std::string>{"svml", "var", "after"}));
    EXPECT_EQ(store.GetEntries().count("late"), 0u);
    const auto& e = store.GetEntries();
    const D3DXVECTOR3 p = *static_cast<D3DXVECTOR3*>(e.at("p").GetData());
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.z, 3.0f);
    // Numbers may carry an "f" in the source, and the text form always has six decimals with an
    // "f" and colons between.
    EXPECT_EQ(store.Get("q").ToText(), "4.500000f:5.000000f:6.000000f");
    EXPECT_EQ(store.Get("n").ToText(), "five"); // a repeated name overwrites, with its type
    EXPECT_EQ(e.at("odd").GetType(), bren::TYPE_NIL); // unknown type: made nil, never written
    EXPECT_EQ(IntOf(e.at("keep")), 9);                 // unknown type leaves an entry alone
    EXPECT_EQ(e.count("cap"), 0u);
}

TEST(VariableStore, AMissingAttributeThrowsWithItsLine)
{
    const struct {
        const char* var;
        const char* error;
    } cases[] = {{"<var type=\"int\" value=\"1\"/>", "NotFound:name(3)"},
                 {"<var name=\"a\" value=\"1\"/>", "NotFound:type(3)"},
                 {"<var name=\"a\" type=\"int\"/>", "NotFound:value(3)"}};
    for (const auto& c : cases) {
        CVariableStore store;
        Parent parent(store);
        try {
            parent.Read(std::string("<svml>\n<variable name=\"global\"><var name=\"before\" type=\"int\" value=\"2\"/>\n") +
                        c.var + "</variable></svml>");
            ADD_FAILURE() << c.var;
        } catch (const bren::Common::CException& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        // The exception skips the end tag that would have closed the hand-over, so it is ended by
        // hand here.
        store.EndRead();
        // What was read before the fault stays in the store.
        EXPECT_EQ(IntOf(store.Get("before")), 2) << c.var;
    }
}

TEST(VariableStore, MergeSharesCellsUntilATypeChanges)
{
    CVariableStore a, b;
    a.Get("count").SetInt(1);
    a.Get("name").SetString("x");
    // After the merge both stores point at the same cells, so the 5 set through b shows up in a.
    // Giving b a string replaces its cell with a new one, and from then on a can take 6 while b
    // keeps "five".
    b.Merge(a);
    b.Get("count").SetInt(5);
    EXPECT_EQ(IntOf(a.Get("count")), 5);
    b.Get("count").SetString("five");
    a.Get("count").SetInt(6);
    EXPECT_EQ(b.Get("count").ToText(), "five");
    EXPECT_EQ(IntOf(a.Get("count")), 6);
}

TEST(VariableStore, EraseByPrefixAndClear)
{
    // The prefix "door" matches "door" itself, "door1" and "door2", which leaves "", "doo" and
    // "dog", three entries. After "dog" is erased, the empty prefix matches the remaining two.
    CVariableStore store;
    for (const char* n : {"", "door", "door1", "door2", "doo", "dog"})
        store.Get(n).SetInt(1);
    store.EraseByPrefix("door");
    EXPECT_EQ(store.GetEntries().size(), 3u);
    store.Erase("dog");
    store.EraseByPrefix("");
    ASSERT_EQ(store.GetEntries().size(), 0u);
    // A mere read already makes a nil entry, and Clear has to remove that as well.
    store.Get("x");
    store.Clear();
    EXPECT_TRUE(store.GetEntries().empty());
}

TEST(VariableStore, TheThrowawayStoreKeepsNothing)
{
    CVariableStore& scratch = CVariableStore::Throwaway();
    bren::CTypedValue& v = scratch.Get("zzTop");
    v.SetInt(4);
    // Asking again gives nil even for the name just set to 4, so code may write to this store
    // without leaving a trace.
    EXPECT_EQ(scratch.Get("zzTop").GetType(), bren::TYPE_NIL);
    scratch.Get("other").SetInt(1);
    EXPECT_EQ(Text(scratch.Write("global")), "<variable name=\"global\"/>");
}

TEST(TypedAttributes, ReadersTakeOnlyWhatParses)
{
    bren::CXmlReader reader;
    // Names and values alternate and a null pointer ends the list, the layout that the start
    // element handler receives.
    const char* attrs[] = {"b255", "255", "b256", "256", "hex", "0xff", "yes", "YES", "no", "no", "two", "2",
                           "neg", "-3", "h10", "0x10", "abc", "abc", "empty", "", "wide", "\xEF\xBC\x91", nullptr};
    std::uint8_t byte = 7;
    EXPECT_TRUE(thv::GetAttributeByte(reader, attrs, "b255", byte));
    EXPECT_EQ(byte, 255);
    // Set to 7 again, so that the next check can tell an untouched output from one that was
    // written.
    byte = 7;
    // 256 doesn't fit in a byte. The call reports failure instead of wrapping round to 0, and the
    // output keeps its 7.
    EXPECT_FALSE(thv::GetAttributeByte(reader, attrs, "b256", byte));
    EXPECT_EQ(byte, 7);
    EXPECT_TRUE(thv::GetAttributeByte(reader, attrs, "hex", byte));
    EXPECT_EQ(byte, 255);
    EXPECT_FALSE(thv::GetAttributeByte(reader, attrs, "missing", byte));

    bool flag = false;
    EXPECT_TRUE(thv::GetAttributeBool(reader, attrs, "yes", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(thv::GetAttributeBool(reader, attrs, "no", flag));
    EXPECT_FALSE(flag);
    // Starts as true to show that "2" really writes false. For a bool, any text that is present
    // counts as read, unlike a number, where text that doesn't parse fails.
    flag = true;
    EXPECT_TRUE(thv::GetAttributeBool(reader, attrs, "two", flag));
    EXPECT_FALSE(flag);

    std::int32_t value = 1;
    EXPECT_TRUE(thv::GetAttributeInt(reader, attrs, "neg", value));
    EXPECT_EQ(value, -3);
    EXPECT_TRUE(thv::GetAttributeInt(reader, attrs, "h10", value));
    EXPECT_EQ(value, 16);
    // From here to the end the failing reads must leave the 16 of the hexadecimal value in place.
    EXPECT_FALSE(thv::GetAttributeInt(reader, attrs, "abc", value));
    EXPECT_EQ(value, 16);
    // Text that is not plain digits (a full-width digit, nothing at all) reads as no number.
    EXPECT_FALSE(thv::GetAttributeInt(reader, attrs, "wide", value));
    EXPECT_FALSE(thv::GetAttributeInt(reader, attrs, "empty", value));
    EXPECT_FALSE(thv::GetAttributeBool(reader, attrs, "missing", flag));
    EXPECT_EQ(value, 16);
    std::uint32_t u = 0;
    EXPECT_TRUE(thv::GetAttributeUInt(reader, attrs, "h10", u));
    EXPECT_EQ(u, 16u);

    EXPECT_EQ(thv::UIntToString(7), "7");
    // Any value other than zero counts as true, not just 1.
    EXPECT_EQ(thv::BoolToString(2), "true");
    EXPECT_EQ(thv::BoolToString(0), "false");
}

} // namespace
