// Markup read into message commands: where text goes, pages, speeds, names, waits, buttons,
// switches and their cases, and texts the reader refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/game/ui/messages/msg_fixture.h"

namespace {

// Turns one command into a short string, so that a parsed document can be compared as a plain list
// of strings. The casts are tried in turn and the first that fits decides the form: text "b" at
// speed 6 becomes "text6:b", and a name with both flags set becomes "name!$:12".
std::string Describe(thv::CMessageCommand& c)
{
    if (auto* t = dynamic_cast<thv::CMessageTextCommand*>(&c))
        return "text" + std::to_string(t->GetSpeed()) + ":" + t->GetText();
    if (auto* n = dynamic_cast<thv::CMessageNameCommand*>(&c))
        return std::string("name") + (n->HasTableFlag() ? "!" : "") + (n->HasRefreshFlag() ? "$" : "") + ":" + n->GetName();
    if (auto* w = dynamic_cast<thv::CMessageWaitCommand*>(&c))
        return "wait" + std::to_string(w->GetFrames());
    if (auto* b = dynamic_cast<thv::CMessageButtonCommand*>(&c)) {
        char buf[16];
        // The # flag writes the 0x prefix, so mask 0x20 reads "button0x20".
        std::snprintf(buf, sizeof buf, "button%#x", b->GetMask());
        return buf;
    }
    if (auto* s = dynamic_cast<thv::CMessageSwitchCommand*>(&c)) {
        // The "c" stands for cancelable and the header keeps its brackets even when empty, so a
        // default switch with one choice reads "switch12[]:a".
        std::string out = "switch" + std::to_string(s->GetPageSize()) + (s->IsCancelable() ? "c" : "") + "[" + s->GetHeader() + "]";
        for (const std::string& choice : s->GetChoices())
            out += ":" + choice;
        return out;
    }
    if (dynamic_cast<thv::CMessagePageEndCommand*>(&c))
        return "pageend";
    if (dynamic_cast<thv::CMessageClearCommand*>(&c))
        return "clear";
    if (dynamic_cast<thv::CMessageEndCommand*>(&c))
        return "end";
    // No expected list holds "?", so a command of any other type fails its row.
    return "?";
}

// Parses the document and describes its commands in order. A refused document gives the single
// word "refused", which can't be confused with one that parsed to nothing but "end".
std::vector<std::string> Commands(const std::string& document)
{
    thv::CMessageParser parser;
    if (!parser.Parse(nullptr, document.data(), static_cast<int>(document.size())))
        return {"refused"};
    std::vector<std::string> out;
    for (const thv::MessageCommandRef& c : parser.GetCommands())
        out.push_back(Describe(*c));
    // Checked while the parser and its commands are still alive; the list is returned even if this
    // fails.
    EXPECT_TRUE(parser.GetCompletionHandle());
    return out;
}

using V = std::vector<std::string>;

// The rows fix the reader's rules. Text runs at speed 2 unless a speed element wraps it, and a
// page gets "pageend" only when text stands directly before its closing tag, so a wait there
// suppresses it and a line break brings it back. A button goes by its first letter, with 0x10 for
// letters outside A to D. A page size of 20 is cut to 12, and a case after a closed switch still
// joins that switch.
TEST(MessageMarkup, CommandSequences)
{
    const struct {
        const char* name;
        std::string body;
        V expected;
    } cases[] = {
        {"two pages", "<page>one</page><page>two</page>", {"text2:one", "pageend", "text2:two", "pageend", "end"}},
        {"speed change", "<page>a<speed frame=\"6\">b</speed>c</page>", {"text2:a", "text6:b", "text2:c", "pageend", "end"}},
        {"speed without frame", "<page><speed>b</speed></page>", {"text2:b", "end"}},
        {"speed zero", "<page><speed frame=\"0\">b</speed>c</page>", {"text0:b", "text2:c", "pageend", "end"}},
        {"empty page", "<page></page>", {"end"}},
        {"tag right before the end", "<page>a<wait frame=\"3\"/></page>", {"text2:a", "wait3", "end"}},
        {"line break before the end", "<page>a<wait frame=\"3\"/>\n</page>", {"text2:a", "wait3", "text2:\r\n", "pageend", "end"}},
        {"text outside a page", "before<name value=\"x\"/>after<clear/>", {"name:x", "clear", "end"}},
        {"unknown elements", "<page>a<b>c</b>d</page>", {"text2:a", "text2:d", "pageend", "end"}},
        {"name prefixes", "<name value=\"!$12\"/><name value=\"$!$x\"/><name value=\"Bob\"/><name/><name value=\"a!b\"/>",
         {"name!$:12", "name!$:x", "name:Bob", "name:", "name:a!b", "end"}},
        {"waits", "<wait frame=\"0\"/><wait frame=\"0x10\"/><wait frame=\"x\" button=\"B\"/><wait/>", {"wait0", "wait16", "button0x20", "end"}},
        {"button letters",
         "<wait button=\"A\"/><wait button=\"B\"/><wait button=\"C\"/><wait button=\"D\"/><wait button=\"E\"/>"
         "<wait button=\"a\"/><wait button=\"\"/><wait button=\"Dx\"/>",
         {"button0x10", "button0x20", "button0x40", "button0x80", "button0x10", "button0x10", "button0x10", "button0x80", "end"}},
        {"switch", "<switch pagesize=\"20\" cancelable=\"YES\" header=\"Where\"><case>a</case><case></case><case>b</case></switch>",
         {"switch12c[Where]:a:b", "end"}},
        {"switch defaults", "<switch><case>a</case></switch><switch pagesize=\"5\" cancelable=\"0\"><case>b</case></switch>",
         {"switch12[]:a", "switch5[]:b", "end"}},
        {"stray case", "<case>x</case><switch><case>y</case></switch><case>z</case>", {"switch12[]:y:z", "end"}},
        {"japanese", "<page>こんにちは。</page>",
         {"text2:\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81\x42", "pageend", "end"}},
        {"not well formed", "<page>a</pag>", {"refused"}},
    };
    // The row name is printed on a mismatch, and the remaining rows still run.
    for (const auto& c : cases)
        EXPECT_EQ(Commands(msgtest::Doc(c.body)), c.expected) << c.name;
    // These two go in without the Doc wrapper: input that holds no markup at all is accepted as an
    // empty message, unlike the mismatched tag above, which is refused.
    EXPECT_EQ(Commands(""), (V{"end"})) << "nothing to show: the handle empties when reached";
    EXPECT_EQ(Commands("decode:key"), (V{"end"})) << "the error text of a damaged block shows nothing";
}

} // namespace
