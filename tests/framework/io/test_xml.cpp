/*
 * Runs XML through the reader and the writer and compares events and bytes. A reader subclass gets
 * callbacks during Parse; text collects between tags and is offered to a handler before the next
 * start or end tag, and the handler's result decides whether it is dropped. Text and attribute
 * values arrive in CP932 when the document declares its encoding, while UTF-8 without a
 * declaration passes through as it is. On the way out a node tree or a markup sink writes a body,
 * and WriteXmlDocument puts the declaration in front. Two writer tests send their documents back
 * through the reader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/io/stream.h"
#include "framework/io/xml_reader.h"
#include "framework/io/xml_writer.h"
#include "platform/win32/encoding.h"

using namespace bren;

namespace {

// Records every event as one line; keeps text growing inside elements named "keep".
class Recorder : public CXmlReader {
public:
    std::vector<std::string> events;
    // Attributes are printed in this order, not in the document's, and missing ones are left out,
    // so a start line is predictable.
    std::vector<std::string> attributeNames{"a", "b"};

    void OnXmlDecl(const char* version, const char* encoding, int standalone) override
    {
        // A missing version or encoding arrives as null and shows as a dash. Standalone is 1 for
        // yes and -1 when the declaration does not mention it.
        events.push_back(std::string("decl ") + (version ? version : "-") + " " + (encoding ? encoding : "-") +
                         " " + std::to_string(standalone));
    }
    void OnStartElement(const char* name, const char** attributes) override
    {
        std::string line = std::string("start ") + name;
        for (const std::string& a : attributeNames) {
            std::string value;
            if (GetAttribute(attributes, a.c_str(), value))
                line += " " + a + "=" + value;
        }
        events.push_back(line);
    }
    void OnEndElement(const char* name) override { events.push_back(std::string("end ") + name); }
    // The name is that of the element about to start, not of the one the text stands in. Returning
    // true drops the text; returning false keeps it, and later text is appended to it.
    bool OnTextBeforeStart(const char* name, const std::string& text) override
    {
        events.push_back(std::string("text<") + name + " [" + text + "]");
        return std::string(name) != "keep";
    }
    bool OnTextBeforeEnd(const char* name, const std::string& text) override
    {
        events.push_back(std::string("text/") + name + " [" + text + "]");
        return std::string(name) != "keep";
    }
    // The whole document goes in with one call marked as final; 1 means it parsed, 0 that it did
    // not.
    int ParseAll(const std::string& doc) { return Parse(doc.data(), static_cast<int>(doc.size()), true); }
};

// The body must be finished first, because the declaration in front of it names US-ASCII or UTF-8
// depending on what the body contains. Failures are recorded with EXPECT, since ASSERT cannot be
// used in a function that returns a value.
std::string Written(XmlNodeRef root)
{
    std::ostringstream body;
    EXPECT_TRUE(root->Write(body, ""));
    const std::string text = body.str();
    CMemoryStream stream(0, STREAM_GENERIC_READ | STREAM_GENERIC_WRITE, GROWTH_DOUBLE);
    EXPECT_TRUE(WriteXmlDocument(text.data(), text.size(), stream));
    const ByteArray& bytes = stream.GetBuffer();
    // The buffer's capacity can exceed the data, so the length comes from GetSize.
    return std::string(reinterpret_cast<const char*>(bytes.get(0)), stream.GetSize());
}

const char kA[] = "\x82\xa0";          // HIRAGANA A in CP932
const char kAUtf8[] = "\xe3\x81\x82";  // the same in UTF-8

} // namespace

TEST(XmlReader, EventsTextAndLineBreaks)
{
    Recorder r;
    ASSERT_EQ(r.ParseAll("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<root a=\"1\" b=\"x&amp;y\">head<item a=\"2\"/>line1\r\nline2<keep>k1<i/>k2</keep>"
                         "</root>"),
              1);
    // At the start of keep the text stays, k1 is added to it, and the start of i delivers it all
    // and clears it. Then k2 goes out twice: at the end of keep, which holds on to it, and at the
    // end of root. Tags with no pending text, such as the start of root, give no text line.
    const std::vector<std::string> expected = {
        "decl 1.0 UTF-8 1",
        "start root a=1 b=x&y",
        "text<item [head]",
        "start item a=2",
        "end item",
        "text<keep [line1\r\nline2]", // false for "keep": the text stays
        "start keep",
        "text<i [line1\r\nline2k1]",
        "start i",
        "end i",
        "text/keep [k2]",
        "end keep",
        "text/root [k2]",
        "end root",
    };
    EXPECT_EQ(r.events, expected);
    EXPECT_EQ(r.GetVersion(), "1.0");
    EXPECT_EQ(r.GetEncodingIndex(), 0);
}

TEST(XmlReader, DefaultHandlersDropTextAndMalformedInputFails)
{
    CXmlReader plain;
    // The length 19 covers the whole literal. The default handlers let the text go at each tag, so
    // none is left at the end.
    ASSERT_EQ(plain.Parse("<a>text<b/>more</a>", 19, true), 1);
    EXPECT_EQ(plain.GetText(), "");

    Recorder r;
    EXPECT_EQ(r.ParseAll("<a><b></a>"), 0);
    EXPECT_STREQ(r.GetErrorText(), "mismatched tag");
    EXPECT_EQ(r.GetCurrentLineNumber(), 1u);
    // A later parse starts afresh.
    EXPECT_EQ(r.ParseAll("<?xml version=\"1.1\"?><a/>"), 1);
    EXPECT_EQ(r.GetVersion(), "1.1");
    // With no encoding declared the index is -1, not the 0 of UTF-8.
    EXPECT_EQ(r.GetEncodingIndex(), -1);
}

TEST(XmlReader, EncodingNames)
{
    // Names match exactly, so lower-case utf-8 is unknown. An empty and a null name are both
    // accepted and give -1.
    const struct {
        const char* name;
        std::int32_t index;
    } table[] = {{"UTF-8", 0}, {"UTF-16", 1}, {"ISO-8859-1", 2}, {"US-ASCII", 3},
                 {"utf-8", -1}, {"Shift_JIS", -1}, {"", -1}, {nullptr, -1}};
    for (const auto& t : table)
        EXPECT_EQ(XmlEncodingIndex(t.name), t.index) << (t.name ? t.name : "null");
    EXPECT_STREQ(XmlEncodingName(0), "UTF-8");
    EXPECT_STREQ(XmlEncodingName(3), "US-ASCII");
    // Indexes outside 0 to 3 are accepted, including the -1 that an unknown name gives.
    EXPECT_STREQ(XmlEncodingName(-1), "unknown");
    EXPECT_STREQ(XmlEncodingName(4), "unknown");
}

TEST(XmlReader, TextAndAttributesArriveInTheGameCodePage)
{
    // A, half-width katakana A, and a kanji whose trail byte is a backslash.
    const std::string sjis = std::string(kA) + "\xb1\x95\x5c";
    const std::string utf8 = std::string(kAUtf8) + "\xef\xbd\xb1\xe8\xa1\xa8";
    const std::string body = "<r a=\"" + utf8 + "\">" + utf8 + "<x/></r>";
    // A declared Shift_JIS document already holds CP932 and comes out unchanged. In ISO-8859-1 the
    // byte 0xB1 is the plus-minus sign, whose CP932 form is 81 7D, whereas the same byte in CP932
    // is a katakana letter.
    const struct {
        const char* name;
        std::string doc;
        std::string expected; // "text|attribute"
    } cases[] = {
        {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body, sjis + "|" + sjis},
        {"undeclared keeps UTF-8", body, utf8 + "|" + utf8},
        {"declared Shift_JIS", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r a=\"" + sjis + "\">" + sjis + "<x/></r>",
         sjis + "|" + sjis},
        {"declared ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xb1\">\xb1<x/></r>",
         "\x81\x7d|\x81\x7d"},
    };
    for (const auto& c : cases) {
        Recorder r;
        r.attributeNames = {"a"};
        ASSERT_EQ(r.ParseAll(c.doc), 1) << c.name << ": " << r.GetErrorText();
        ASSERT_GE(r.events.size(), 3u) << c.name;
        // A declaration adds one event at the front: six events with it, five without. The start
        // of r is therefore at index 1 or 0, and its text one later.
        const std::string& start = r.events[r.events.size() >= 6 ? 1 : 0];
        const std::string& text = r.events[r.events.size() >= 6 ? 2 : 1];
        const std::string attribute = start.substr(start.find("a=") + 2);
        // Cuts out what stands between the brackets: the size, less the position of the opening
        // bracket, less 2 for the brackets themselves.
        const std::string delivered = text.substr(text.find('[') + 1, text.size() - text.find('[') - 2);
        EXPECT_EQ(delivered + "|" + attribute, c.expected) << c.name;
    }
}

// Every pair of a lead byte reads as the code page converter reads it, whichever pair of the
// lead a document meets first; a pair without a CP932 form is refused as a bad character.
TEST(XmlReader, ShiftJisPairsOfAWholeLeadReadAsTheConverterReadsThem)
{
    const std::string decl = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>";
    for (const int lead : {0x81, 0x87, 0x9F, 0xE0, 0xED, 0xFA, 0xFC}) {
        std::string pairs;
        std::string unmapped;
        for (int trail = 0xFC; trail >= 0x40; --trail) { // the last trail first
            // Trail bytes run from 0x40 to 0xFC, and 0x7F is never one of them.
            if (trail == 0x7F)
                continue;
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            // The converter answers a question mark for a pair without a character. That sorts the
            // pairs into those for the good document and one for the document that must fail.
            const std::string utf8 = platform::Cp932ToUtf8(pair);
            if (utf8 != "?")
                pairs += pair;
            else if (unmapped.empty())
                unmapped = pair;
        }
        ASSERT_FALSE(pairs.empty()) << lead;
        Recorder r;
        ASSERT_EQ(r.ParseAll(decl + "<r>" + pairs + "</r>"), 1) << lead << ": " << r.GetErrorText();
        ASSERT_EQ(r.events.size(), 4u) << lead;
        // CP932 has more than one pair for some characters, so a pair may come back as a different
        // one. The expectation therefore takes the round trip through UTF-8 and does not use the
        // pairs as they were put in.
        EXPECT_EQ(r.events[2], "text/r [" + platform::Utf8ToCp932(platform::Cp932ToUtf8(pairs), false) + "]")
            << lead;
        // A lead whose pairs all have a character leaves nothing to refuse.
        if (!unmapped.empty()) {
            Recorder bad;
            EXPECT_EQ(bad.ParseAll(decl + "<r>" + unmapped + "</r>"), 0) << lead;
            EXPECT_STREQ(bad.GetErrorText(), "not well-formed (invalid token)") << lead;
        }
    }
}

// What the typed attribute readers use: the text where the parser keeps it unless a conversion
// changes it, and then the same text GetAttribute gives.
TEST(XmlReader, AttributeTextIsReadInPlaceUnlessItConverts)
{
    class Reader : public CXmlReader {
    public:
        void OnStartElement(const char*, const char** attributes) override
        {
            std::string scratch;
            // The result may point into scratch, so it is copied into value while scratch still
            // lives.
            const char* text = GetAttributeText(attributes, "a", scratch);
            found = text != nullptr;
            // Equal pointers, not equal text: the value has to be the very storage FindAttribute
            // points to, without a copy.
            inPlace = text != nullptr && text == FindAttribute(attributes, "a");
            value = text ? text : "";
            std::string copy;
            // For a missing attribute both calls report nothing found, and the untouched copy
            // equals the empty value.
            same = GetAttribute(attributes, "a", copy) == found && copy == value;
        }
        bool found = false;
        bool inPlace = false;
        bool same = false;
        std::string value;
    };
    const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // Plain ASCII is the same in UTF-8 and CP932, so it stays in place even in a document with a
    // declaration. In the missing case the name ab must not pass for a.
    const struct {
        const char* name;
        std::string doc;
        bool found;
        bool inPlace;
        std::string value;
    } cases[] = {
        {"plain number", declared + "<r b=\"1\" a=\"-12\"/>", true, true, "-12"},
        {"empty", declared + "<r a=\"\"/>", true, true, ""},
        {"converted", declared + "<r a=\"" + std::string(kAUtf8) + "\"/>", true, false, kA},
        {"undeclared keeps its bytes", "<r a=\"" + std::string(kAUtf8) + "\"/>", true, true, kAUtf8},
        {"missing", declared + "<r ab=\"1\" b=\"2\"/>", false, false, ""},
    };
    for (const auto& c : cases) {
        Reader r;
        ASSERT_EQ(r.Parse(c.doc.data(), static_cast<int>(c.doc.size()), true), 1) << c.name;
        EXPECT_EQ(r.found, c.found) << c.name;
        EXPECT_EQ(r.inPlace, c.inPlace) << c.name;
        EXPECT_EQ(r.value, c.value) << c.name;
        EXPECT_TRUE(r.same) << c.name;
    }
    EXPECT_EQ(CXmlReader::FindAttribute(nullptr, "a"), nullptr);
}

// The one-pass lookup answers for every name what FindAttribute answers for it alone.
TEST(XmlReader, FindAttributesMatchesFindAttribute)
{
    // Names that are prefixes of each other or share a first letter are the ones a shortened
    // comparison would mix up.
    const char* const names[] = {"a", "ab", "b", "seed", "src", "status"};
    constexpr std::size_t kCount = std::size(names);
    const struct {
        const char* name;
        std::vector<const char*> list; // name, value, ...; a null ends it
    } cases[] = {
        {"empty", {nullptr}},
        {"prefixes apart", {"ab", "1", "a", "2", nullptr}},
        {"one first letter", {"status", "3", "src", "4", "seed", "5", nullptr}},
        {"others skipped", {"x", "0", "b", "6", "abc", "7", nullptr}},
        {"repeated: the first", {"b", "8", "b", "9", nullptr}},
    };
    for (const auto& c : cases) {
        const char* values[kCount];
        // The cast only removes the const of the pointer array, to fit the parameter.
        CXmlReader::FindAttributes(const_cast<const char**>(c.list.data()), names, kCount, values);
        // EXPECT_EQ compares these pointers by address, so both lookups must return the same list
        // entry. For the repeated b that is the "8", which stands first.
        for (std::size_t i = 0; i < kCount; ++i)
            EXPECT_EQ(values[i], CXmlReader::FindAttribute(const_cast<const char**>(c.list.data()), names[i]))
                << c.name << ": " << names[i];
    }
    const char* values[kCount];
    // The stale entries show that a null list still sets all six outputs to null.
    std::fill(std::begin(values), std::end(values), "stale");
    CXmlReader::FindAttributes(nullptr, names, kCount, values);
    for (const char* value : values)
        EXPECT_EQ(value, nullptr);
    CXmlReader reader;
    std::string scratch;
    // The null of a missing attribute can be passed straight on to the conversion.
    EXPECT_EQ(reader.ConvertAttributeText(nullptr, scratch), nullptr);
}

TEST(XmlReader, Utf16DocumentDeliversConvertedText)
{
    const std::string ascii = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"";
    std::string doc = "\xff\xfe"; // little-endian signature
    // An ASCII character becomes two bytes in little-endian UTF-16, the character and a zero.
    for (char c : ascii)
        doc += std::string{c, '\0'};
    doc += "\x42\x30";          // U+3042
    // The length is given because the literal contains zero bytes, which would otherwise end it
    // after the quote.
    doc += std::string("\"\0>\0", 4);
    doc += "\x42\x30";
    for (char c : std::string("<x/></r>"))
        doc += std::string{c, '\0'};

    Recorder r;
    r.attributeNames = {"a"};
    ASSERT_EQ(r.ParseAll(doc), 1) << r.GetErrorText();
    EXPECT_EQ(r.GetEncodingIndex(), 1);
    ASSERT_EQ(r.events.size(), 6u);
    EXPECT_EQ(r.events[1], std::string("start r a=") + kA);
    EXPECT_EQ(r.events[2], std::string("text<x [") + kA + "]");
}

TEST(XmlReader, DelegationHandsTheSubTreeToAChild)
{
    struct Child : Recorder {
        std::unique_ptr<CXmlDelegation>* owner = nullptr;
        void OnEndElement(const char* name) override
        {
            // Recorded before the reset, so the end of sub lands in the child's list; the parent
            // does not see it.
            Recorder::OnEndElement(name);
            if (std::string(name) == "sub")
                owner->reset(); // the sub-tree ends here: back to the parent
        }
    };
    struct Parent : Recorder {
        Child child;
        // Declared after child, so it is destroyed before the reader it was made with.
        std::unique_ptr<CXmlDelegation> delegation;
        void OnStartElement(const char* name, const char** attributes) override
        {
            // The parent records the start of sub itself. From the next event on the child
            // receives everything until it resets the delegation.
            Recorder::OnStartElement(name, attributes);
            if (std::string(name) == "sub") {
                // Set before the delegation starts, because the child ends it through this
                // pointer.
                child.owner = &delegation;
                delegation = std::make_unique<CXmlDelegation>(this, &child);
            }
        }
    };
    Parent p;
    ASSERT_EQ(p.ParseAll("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                         "<root>p1<sub a=\"s\"><b a=\"" + std::string(kAUtf8) + "\">c1</b>c2</sub>p2<c/></root>"),
              1);
    const std::vector<std::string> parentExpected = {
        "decl 1.0 UTF-8 -1", "start root", "text<sub [p1]", "start sub a=s", "text<c [p2]", "start c", "end c",
        "end root",
    };
    EXPECT_EQ(p.events, parentExpected);
    // The attribute arrives as CP932 bytes, which shows that the encoding declared in the parent's
    // document also holds for the child during the delegation.
    const std::vector<std::string> childExpected = {
        std::string("start b a=") + kA, "text/b [c1]", "end b", "text/sub [c2]", "end sub",
    };
    EXPECT_EQ(p.child.events, childExpected);
    // The child has its own parser and encoding again.
    EXPECT_EQ(p.child.GetEncodingIndex(), -1);
    EXPECT_EQ(p.child.ParseAll("<solo/>"), 1);
    EXPECT_EQ(p.child.events.back(), "end solo");
}

TEST(XmlWriter, LayoutOfAWrittenDocument)
{
    XmlNodeRef root(new CXmlElement("svml"));
    root->AddAttribute("ver", "1.05");
    root->AddChild(XmlNodeRef(new CXmlElement("empty")));
    // The second argument asks for a separate end tag where an empty element would otherwise close
    // itself.
    root->AddChild(XmlNodeRef(new CXmlElement("pair", true)));
    // AddChild returns the reference of the added child, so the child can be filled after it is
    // attached.
    XmlNodeRef& named = root->AddChild(XmlNodeRef(new CXmlElement("name")));
    named->AddChild(XmlNodeRef(new CXmlText("Hero")));
    XmlNodeRef& list = root->AddChild(XmlNodeRef(new CXmlElement("list")));
    list->AddAttribute("n", "1");
    list->AddAttribute("n", "2"); // duplicates are kept as written
    list->AddChild(XmlNodeRef(new CXmlElement("i")));

    // One tab per level. An element holding just text stays on one line, since added whitespace
    // would become part of the text. The declaration ends in CR LF, the lines after it in LF, and
    // nothing follows the last end tag. A body of plain ASCII is declared as US-ASCII.
    EXPECT_EQ(Written(root), "<?xml version=\"1.0\" encoding=\"US-ASCII\" ?>\r\n"
                             "<svml ver=\"1.05\">\n"
                             "\t<empty/>\n"
                             "\t<pair></pair>\n"
                             "\t<name>Hero</name>\n"
                             "\t<list n=\"1\" n=\"2\">\n"
                             "\t\t<i/>\n"
                             "\t</list>\n"
                             "</svml>");

    XmlNodeRef text(new CXmlText("t"));
    // A text node takes neither attributes nor children: its output stays the bare text, AddChild
    // answers with an empty reference, and the indent is not written.
    text->AddAttribute("x", "y");
    EXPECT_TRUE(text->AddChild(root).empty());
    std::ostringstream out;
    EXPECT_TRUE(text->Write(out, "\t\t"));
    EXPECT_EQ(out.str(), "t");
}

TEST(XmlWriter, EscapesReadBackUnchanged)
{
    // Contains an entity already spelled out. Its ampersand has to be escaped again, or it would
    // read back as a single character.
    const std::string tricky = "a&b<c>d\"e'f &amp; ]]>";
    const std::string lines = "one\r\ntwo\tthree";
    const std::string japanese = std::string(kA) + " & " + kA;
    XmlNodeRef root(new CXmlElement("r"));
    root->AddAttribute("a", tricky);
    root->AddAttribute("b", lines);
    root->AddAttribute("c", japanese);
    XmlNodeRef& t = root->AddChild(XmlNodeRef(new CXmlElement("t")));
    t->AddChild(XmlNodeRef(new CXmlText(tricky + lines)));

    const std::string doc = Written(root);
    // The declaration has 39 characters and a CR LF, 41 in all. The Japanese attribute makes it
    // name UTF-8 here.
    EXPECT_EQ(doc.substr(0, 41), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n");
    EXPECT_NE(doc.find("a=\"a&amp;b&lt;c&gt;d&quot;e'f &amp;amp; ]]&gt;\""), std::string::npos);
    // Line breaks and tabs in attributes are written as character references, because an XML
    // parser turns bare ones into spaces.
    EXPECT_NE(doc.find("b=\"one&#13;&#10;two&#9;three\""), std::string::npos);
    EXPECT_NE(doc.find(std::string(kAUtf8) + " &amp; " + kAUtf8), std::string::npos);

    Recorder r;
    r.attributeNames = {"a", "b", "c"};
    ASSERT_EQ(r.ParseAll(doc), 1) << r.GetErrorText();
    ASSERT_EQ(r.events.size(), 8u); // indentation is text too
    // The writer breaks the line with a single LF, and the reader delivers it as CR LF.
    EXPECT_EQ(r.events[2], "text<t [\r\n\t]");
    EXPECT_EQ(r.events[1], "start r a=" + tricky + " b=" + lines + " c=" + japanese);
    EXPECT_EQ(r.events[4], "text/t [" + tricky + lines + "]");
}

// Bytes that are no character of the code page, or none of XML, never break the document: each
// becomes '?' and the bytes around it stay as they were, in attributes, text and markup alike.
TEST(XmlWriter, BytesThatAreNoCharacterBecomeAQuestionMark)
{
    const struct {
        std::string bytes;
        std::string read;
    } cases[] = {
        {"\x82", "?"},                              // a lone lead byte would take the quote
        {std::string("a\0b", 3), "a?b"},            // NUL
        {"x\x01y\x1fz\x7f", "x?y?z\x7f"},           // control characters; DEL is a character
        {"\x82\x22q", "?\"q"},                     // a lead byte before a quote
        {"\x82 \x82\xa0", std::string("? ") + kA}, // a lead byte before a byte that is no trail
        {"\xe0<", "?<"},
        {std::string(kA) + "\x82", std::string(kA) + "?"},
        {"\xb1\xdf", "\xb1\xdf"},                   // half-width katakana stay
        {"\x85\x40", "?"},                          // the form of a pair, no character: one mark
        {"tab\tok", "tab\tok"},
    };
    // The same bytes go through three ways of writing a value: a node's attribute, a text node,
    // and an attribute written as markup.
    for (const auto& c : cases) {
        XmlNodeRef root(new CXmlElement("r"));
        root->AddAttribute("a", c.bytes);
        XmlNodeRef& t = root->AddChild(XmlNodeRef(new CXmlElement("t")));
        t->AddChild(XmlNodeRef(new CXmlText(c.bytes)));
        auto* markup = new CXmlMarkup();
        // The reference takes over the object; the plain pointer stays for the calls made on it as
        // CXmlMarkup.
        XmlNodeRef list(static_cast<CXmlNode*>(markup));
        markup->Open("m");
        markup->Attribute("b", c.bytes);
        markup->Close();
        root->AddChild(list);
        const std::string doc = Written(root);
        Recorder r;
        r.attributeNames = {"a", "b"};
        ASSERT_EQ(r.ParseAll(doc), 1) << r.GetErrorText() << " in " << doc;
        // Searched for by content and not by index, as the line breaks between elements add text
        // events of their own.
        for (const std::string& want : {"start r a=" + c.read, "text/t [" + c.read + "]", "start m b=" + c.read})
            EXPECT_NE(std::find(r.events.begin(), r.events.end(), want), r.events.end()) << want << " in " << doc;
    }
    // Every byte alone and before a quote or a tag.
    for (int b = 0; b < 256; ++b)
        for (const char* after : {"", "\"", "<"}) {
            XmlNodeRef root(new CXmlElement("r"));
            // Built with a count, so that the zero byte becomes a character of the string and does
            // not end it. The 256 bytes with three endings make 768 documents, which just have to
            // parse.
            const std::string value = std::string(1, static_cast<char>(b)) + after;
            root->AddAttribute("a", value);
            root->AddChild(XmlNodeRef(new CXmlText(value)));
            Recorder r;
            EXPECT_EQ(r.ParseAll(Written(root)), 1) << b << after;
        }
}

TEST(XmlWriter, DocumentFailsWhenTheStreamRefuses)
{
    const std::string body = "<a/>";
    // Here the mode refuses the write.
    CMemoryStream readOnly(body.data(), 4, STREAM_GENERIC_READ, GROWTH_FIXED);
    EXPECT_FALSE(WriteXmlDocument(body.data(), body.size(), readOnly));
    // The declaration alone is longer than 16 bytes, and a fixed stream cannot grow to take it.
    CMemoryStream small(16, STREAM_GENERIC_READ | STREAM_GENERIC_WRITE, GROWTH_FIXED);
    EXPECT_FALSE(WriteXmlDocument(body.data(), body.size(), small));
}

TEST(XmlText, Detection)
{
    // The mark may have up to three bytes in front of it, as many as a UTF-8 signature has, and
    // four are too many. Its letters must be lower case.
    const struct {
        std::string bytes;
        bool xml;
    } cases[] = {
        {"<?xml version", true},
        {"\xef\xbb\xbf<?xml", true},
        {"   <?xml", true},
        {"    <?xml", false},
        {"<?xm", false},
        {"<?XML ", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsXmlText(c.bytes.data(), c.bytes.size()), c.xml) << c.bytes;

    // Two bytes in front put the mark at 2, within the 3 + 5 = 8 bytes that are looked at. The
    // position is put back whether the check succeeds, finds nothing or cannot read enough.
    const std::string bytes = "ab<?xml version=\"1.0\"?>";
    CMemoryStream stream(bytes.data(), static_cast<DWORD>(bytes.size()), STREAM_GENERIC_READ, GROWTH_FIXED);
    EXPECT_TRUE(IsXmlStream(stream));
    EXPECT_EQ(stream.Tell(), 0u);
    ASSERT_TRUE(stream.Seek(3, STREAM_SEEK_BEGIN));
    EXPECT_FALSE(IsXmlStream(stream)); // "?xml ver": the mark is behind the position
    EXPECT_EQ(stream.Tell(), 3u);
    ASSERT_TRUE(stream.Seek(-4, STREAM_SEEK_END));
    EXPECT_FALSE(IsXmlStream(stream)); // fewer than 8 bytes left: the read fails
    EXPECT_EQ(stream.Tell(), static_cast<DWORD>(bytes.size() - 4));
}

// Elements written as markup give the bytes of the same elements written as nodes, at any depth,
// beside node siblings and as the last child before the parent's end tag.
TEST(XmlWriter, MarkupWritesWhatTheNodesWrite)
{
    using Build = void (*)(CXmlSink&);
    const struct {
        const char* name;
        Build build;
    } cases[] = {
        {"one empty element", [](CXmlSink& s) { s.Open("i"); s.Close(); }},
        {"attributes, escaped and numbers",
         [](CXmlSink& s) {
             s.Open("item");
             s.Attribute("key", "a&b \"c\" <d>\t\n");
             // The lowest signed and the highest unsigned 32-bit value together need a parameter
             // wider than 32 bits.
             s.Number("n", -2147483648LL);
             s.Number("m", 4294967295LL);
             s.Attribute("e", "");
             s.Close();
         }},
        {"siblings with children two deep",
         [](CXmlSink& s) {
             s.Open("item");
             s.Number("id", 1);
             s.Open("slot");
             s.Open("item");
             s.Attribute("k", std::string(kA));
             s.Close();
             s.Close();
             s.Open("slot");
             s.Close();
             s.Close();
             s.Open("item");
             s.Close();
         }},
    };
    for (const auto& c : cases) {
        // The indent is the one list itself stands at, so the content under test sits one level
        // deeper.
        for (const std::string indent : {"", "\t\t"}) {
            auto parent = [&](bool markup) {
                XmlNodeRef list(new CXmlElement("list"));
                list->AddChild(XmlNodeRef(new CXmlElement("before")));
                if (markup) {
                    // Handed over to the reference passed to AddChild, so it needs no delete.
                    auto* m = new CXmlMarkup();
                    c.build(*m);
                    list->AddChild(XmlNodeRef(m));
                } else {
                    // Each top element of the tree sink as a child of its own.
                    CXmlTreeSink tree;
                    // A case may have several top elements, while the tree is read back through
                    // one root. The wrap element provides that root; its children move to list,
                    // and it is never written itself.
                    tree.Open("wrap");
                    c.build(tree);
                    tree.Close();
                    for (const XmlNodeRef& child :
                         static_cast<const CXmlElement&>(*tree.GetRoot()).GetChildren())
                        list->AddChild(child);
                }
                std::ostringstream out;
                EXPECT_TRUE(list->Write(out, indent));
                return out.str();
            };
            EXPECT_EQ(parent(true), parent(false)) << c.name << " at " << indent.size();
        }
    }

    // Written alone, at the indent its elements stand at; taken back to a mark.
    CXmlMarkup markup;
    markup.Open("a");
    // Taken while a is open and still empty. Rewinding removes b and its attribute although b was
    // never closed, and the attribute y then belongs to a again.
    const CXmlMarkup::Mark mark = markup.GetMark();
    markup.Open("b");
    markup.Attribute("x", "1");
    markup.Rewind(mark);
    markup.Attribute("y", "2");
    markup.Close();
    std::ostringstream out;
    // Markup puts the line break and the indent before an element, not after it, so the output
    // begins with them and ends at the tag.
    EXPECT_TRUE(markup.Write(out, "\t"));
    EXPECT_EQ(out.str(), "\n\t<a y=\"2\"/>");
    // Markup takes no child nodes and answers with an empty reference, as a text node does.
    EXPECT_TRUE(markup.AddChild(XmlNodeRef(new CXmlElement("c"))).empty());
}
