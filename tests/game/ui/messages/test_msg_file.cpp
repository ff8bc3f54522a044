// Message files read from bytes laid out in memory: key order and lookup through the include
// tree, the error texts of damaged texts, every refused load with its log text, include cycles,
// a missing file and the cache "msg".
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/game/ui/messages/msg_fixture.h"

namespace {

using msgtest::MsgLayout;
using msgtest::Text;

// Writes message files as bytes into memory, loads them through the shared cache and checks the
// text a lookup returns, the exception text and the log. Damage in the header, includes or keys
// makes the load throw and leaves nothing cached, while damage inside one text lets the load
// succeed and comes back as the lookup's result. Included files have to be in place before the
// load, because the load follows the includes. Where a test logs more than once, it takes a mark
// first and compares only what was added after it.
class MsgFileTest : public msgtest::MessageTest {
protected:
    thv::MsgRef Load(const std::string& name) { return thv::GetMsgCache().Get(name); }
    // The load's exception text, empty when it loaded.
    std::string LoadError(const std::string& name)
    {
        try {
            Load(name);
        } catch (const bren::Common::CException& e) {
            return e.what();
        }
        return {};
    }
};

TEST_F(MsgFileTest, KeysStandInByteOrderAndMissingKeysFallToTheIncludes)
{
    PutMsg("inc.msg", {{}, {{"aa", "from include"}}});
    // The missing key "aa" sorts between "a" and "ab", so the lookup has to fail in the middle of
    // this file's keys before it turns to the include.
    PutMsg("a.msg", {{"inc.msg"}, {{"a", "A"}, {"ab", "AB"}, {"b", "B"}}});
    thv::MsgRef file = Load("a.msg");
    ASSERT_EQ(file->GetKeyCount(), 3u);
    EXPECT_EQ(file->GetKey(1), "ab");
    EXPECT_EQ(Text(file->Get("ab")), "AB");
    EXPECT_EQ(Text(file->Get("a")), "A");
    EXPECT_EQ(Text(file->Get("b")), "B");
    EXPECT_EQ(Text(file->Get("aa")), "from include");
    // The length 5 keeps the zero and the two letters behind it; without it the string would end
    // at the zero and this would repeat the plain "ab" lookup.
    EXPECT_EQ(Text(file->Get(std::string("ab\0zz", 5))), "AB") << "a key ends at its first zero";
    EXPECT_TRUE(file->Get("c").empty());
    EXPECT_EQ(Log(), "");
}

TEST_F(MsgFileTest, AShiftJisLeadByteSortsAfterAscii)
{
    const std::string hiragana = "\x82\xA0"; // a Shift-JIS lead byte, above every ASCII byte
    // The keys are in unsigned byte order: 0x31, 0x7A, then 0x82. Compared as signed chars, 0x82
    // would be -126 and sort before "1", so a search by order could miss keys. The shorter kana
    // key stands before the longer one it begins.
    PutMsg("sj.msg", {{}, {{"1", "one"}, {"z", "zed"}, {hiragana, "kana"}, {hiragana + "\x82\xA2", "kana2"}}});
    thv::MsgRef file = Load("sj.msg");
    EXPECT_EQ(Text(file->Get("z")), "zed");
    EXPECT_EQ(Text(file->Get(hiragana)), "kana");
    EXPECT_EQ(Text(file->Get(hiragana + "\x82\xA2")), "kana2");
    EXPECT_EQ(Text(file->Get("1")), "one");
}

TEST_F(MsgFileTest, IncludesAreSearchedDepthFirstInFileOrderAndTheFileItselfFirst)
{
    PutMsg("d.msg", {{}, {{"deep", "from D"}}});
    PutMsg("c.msg", {{}, {{"deep", "from C"}, {"only_c", "C"}}});
    PutMsg("b.msg", {{"d.msg"}, {{"both", "from B"}}});
    // Neither A nor B holds "deep", so the search goes A, B, D and stops there. Going level by
    // level would reach C before D and answer "from C".
    PutMsg("a.msg", {{"b.msg", "c.msg"}, {{"both", "from A"}}});
    thv::MsgRef a = Load("a.msg");
    EXPECT_EQ(Text(a->Get("deep")), "from D") << "through B before C";
    EXPECT_EQ(Text(a->Get("both")), "from A");
    EXPECT_EQ(Text(a->Get("only_c")), "C");
    ASSERT_EQ(a->GetIncludes().size(), 2u);
    EXPECT_EQ(a->GetIncludes()[0]->GetName(), "b.msg");
    EXPECT_EQ(thv::GetMsgCache().Count(), 4u) << "includes load with the file";
}

TEST_F(MsgFileTest, AnUnreadableTextGivesItsStepAndKeyWithoutAskingTheIncludes)
{
    const struct {
        const char* name;
        std::string stored; // the stored bytes of the text "k"
        const char* expected;
    } cases[] = {
        {"damaged", std::string("\x78\x9C\xFF\xFF\x00\x01", 6), "decode:k"},
        {"empty block", std::string(), "decode:k"},
    };
    PutMsg("inc.msg", {{}, {{"k", "from include"}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t mark = Mark();
        MsgLayout layout{{"inc.msg"}, {{"j", "J"}, {"k", "K"}}};
        // Index 1 is "k", the second key. Only its block is replaced, so "j" shows that one bad
        // text leaves its neighbours readable.
        layout.storedBlocks[1] = c.stored;
        // The case name goes into the file name because the cache would hand back the earlier
        // case's file for a repeated name.
        PutMsg(std::string(c.name) + ".msg", layout);
        thv::MsgRef file = Load(std::string(c.name) + ".msg");
        // The include holds a good "k", so falling through to it would show as "from include".
        EXPECT_EQ(Text(file->Get("k")), c.expected);
        EXPECT_EQ(Text(file->Get("j")), "J");
        EXPECT_EQ(Log().substr(mark), std::string(c.expected) + "\n");
    }
    // A block that claims more bytes than the file holds.
    std::string bytes = MsgLayout{{}, {{"k", "K"}}}.Bytes();
    // The only text's block ends the file, so dropping two bytes leaves its stored size two too
    // large. The load still succeeds; the shortage shows only when "k" is looked up.
    bytes.resize(bytes.size() - 2);
    PutFile("short.msg", bytes);
    EXPECT_EQ(Text(Load("short.msg")->Get("k")), "data/r:k");
    // A text position past the end.
    MsgLayout past{{}, {{"k", "K"}}};
    std::string pastBytes = past.Bytes();
    // Counted back from the end: the packed text, 4 bytes for its size, then 4 bytes for the
    // single entry of the position table.
    const std::size_t table = pastBytes.size() - 4 - 4 - iotest::Deflate("K").size();
    // Read low byte first, the new position is 0xFFF0, or 65520, far beyond this small file. The
    // explicit length 4 keeps the two zero bytes.
    pastBytes.replace(table, 4, std::string("\xF0\xFF\x00\x00", 4));
    PutFile("past.msg", pastBytes);
    const std::string result = Text(Load("past.msg")->Get("k"));
    // Either step may be the one that notices the bad position, so both texts are accepted.
    EXPECT_TRUE(result == "data/s:k" || result == "size/r:k") << result;
}

TEST_F(MsgFileTest, AnIncludeNameIsCutAtItsFirstZero)
{
    PutMsg("b.msg", {{}, {{"x", "X"}}});
    // Ten bytes are stored: five of name, the zero and four of junk. Were they all taken as the
    // name, no such file would be found and the load would throw.
    PutMsg("a.msg", {{std::string("b.msg\0junk", 10)}, {{"a", "A"}}});
    EXPECT_EQ(Text(Load("a.msg")->Get("x")), "X");
}

TEST_F(MsgFileTest, EachRefusedLoadLogsItsStepAndCachesNothing)
{
    // With no includes, the magic takes bytes 0 to 3, the include count 4 to 7, the key count 8 to
    // 11 and the packed key size 12 to 15. The cuts below rely on this: 6 bytes end inside the
    // include count, 8 just before the key count, and 20 four bytes into the packed keys.
    const std::string good = MsgLayout{{}, {{"a", "A"}, {"b", "B"}}}.Bytes();
    auto with = [](std::function<void(MsgLayout&)> change) {
        MsgLayout layout{{}, {{"a", "A"}, {"b", "B"}}};
        // The change is made to a fresh layout, so cases don't add up. Setting count alters only
        // the stated number: 3 is claimed while two keys are stored.
        change(layout);
        return layout.Bytes();
    };
    // One include whose length byte says 9, with only "ab" behind it. The literal is split because
    // "\x09ab" would be read as a single hex escape.
    std::string longInclude("msg\0\x01\0\0\0\x09" "ab", 11);
    const struct {
        const char* name;
        std::string bytes;
        const char* step;
    } cases[] = {
        {"two bytes", "ms", "Read Header"},
        {"wrong magic", "msx" + good.substr(3), "Invalid Header"},
        {"no include count", good.substr(0, 6), "Read Includes"},
        {"include cut short", longInclude, "Read Include"},
        {"no key count", good.substr(0, 8), "Read Num"},
        {"no keys", with([](MsgLayout& l) { l.count = 0; }), "Read Num"},
        {"negative keys", with([](MsgLayout& l) { l.count = -1; }), "Read Num"},
        {"key buffer past the end", good.substr(0, 20), "Read KeyBuffer"},
        {"keys not zlib", good.substr(0, 12) + std::string("\x01\0\0\0\x55", 5), "Read KeyBuffer"},
        {"fewer keys than counted", with([](MsgLayout& l) { l.count = 3; }), "Read KeyBuffer"},
        {"last key unterminated", with([](MsgLayout& l) { l.keyBytes = std::string("a\0b", 3); }), "Read KeyBuffer"},
        {"many keys counted", with([](MsgLayout& l) { l.count = 0x7FFFFFFF; }), "Read KeyBuffer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t mark = Mark();
        PutFile("bad.msg", c.bytes);
        EXPECT_NE(LoadError("bad.msg").find("Failed CMsg::load"), std::string::npos);
        EXPECT_EQ(Log().substr(mark), std::string("Failed CMsg::load ") + c.step + "\n");
        EXPECT_EQ(thv::GetMsgCache().Count(), 0u);
    }
}

TEST_F(MsgFileTest, AnIncludeCycleFailsItsLoadInsteadOfRecursing)
{
    PutMsg("self.msg", {{"self.msg"}, {{"a", "A"}}});
    EXPECT_NE(LoadError("self.msg").find("Failed CMsg::load"), std::string::npos);
    EXPECT_EQ(Log(), "Failed CMsg::load Read Include\n");

    // Loading x starts y, which starts z, which asks for x while x is still loading. The refusal
    // happens there, so one log line covers the three nested loads.
    PutMsg("x.msg", {{"y.msg"}, {{"a", "A"}}});
    PutMsg("y.msg", {{"z.msg"}, {{"b", "B"}}});
    PutMsg("z.msg", {{"x.msg"}, {{"c", "C"}}});
    const std::size_t mark = Mark();
    EXPECT_NE(LoadError("x.msg").find("Failed CMsg::load"), std::string::npos);
    EXPECT_EQ(Log().substr(mark), "Failed CMsg::load Read Include\n") << "z fails; y and x end with its exception";
    EXPECT_EQ(thv::GetMsgCache().Count(), 0u);

    // A file included twice down different branches is no cycle.
    PutMsg("d.msg", {{}, {{"d", "D"}}});
    // Both b and c include d, but d has finished loading when the second of them asks for it. Only
    // a file still being loaded counts as a cycle.
    PutMsg("b.msg", {{"d.msg"}, {{"b", "B"}}});
    PutMsg("c.msg", {{"d.msg"}, {{"c", "C"}}});
    PutMsg("a.msg", {{"b.msg", "c.msg"}, {{"a", "A"}}});
    EXPECT_EQ(Text(Load("a.msg")->Get("d")), "D");
}

TEST_F(MsgFileTest, AMissingFileThrowsNotFoundAndIsNotCached)
{
    const std::string error = LoadError("none.msg");
    EXPECT_NE(error.find("NotFound:none.msg"), std::string::npos) << error;
    // The log has no "Failed CMsg::load" line, which tells a missing file from a damaged one.
    EXPECT_EQ(Log(), "NotFound:none.msg\n");
    EXPECT_EQ(thv::GetMsgCache().Count(), 0u);
    // A file whose stream was never opened still refuses every lookup.
    thv::CMsg unopened("x.msg", bren::StreamRef());
    // This is an exception, unlike a damaged text, whose error is returned as the text.
    EXPECT_THROW(unopened.Get("a"), bren::Common::CNullPointerException);
}

// Counts the opens of the files it serves.
class CountingProvider final : public bren::CResourceProvider {
public:
    std::string Resolve(const std::string& name) override { return inner.Resolve(name); }
    bren::StreamRef Open(const std::string& name) override
    {
        // Counted before the inner open, so an open that fails counts too; a new name starts from
        // zero.
        ++opens[name];
        return inner.Open(name);
    }
    thvtest::MemoryProvider inner;
    std::map<std::string, int> opens;
};

TEST_F(MsgFileTest, TheCacheReadsAFileOnceAndDropsTheLeastRecentlyUsedAtTheTwentyFirst)
{
    // The mount list gets the provider in a ProviderRef. The plain pointer is kept to add files
    // and read the counts, and is not deleted here.
    auto* counting = new CountingProvider();
    thv::GetMountList()->Add(bren::ProviderRef(counting));
    auto put = [&](const std::string& name) {
        const std::string bytes = MsgLayout{{}, {{"k", name}}}.Bytes();
        counting->inner.files[name].assign(bytes.begin(), bytes.end());
    };
    // One file more than the 20 the cache keeps, so loading the last must push one out.
    for (int i = 0; i < 21; ++i)
        put("f" + std::to_string(i) + ".msg");
    thv::MsgRef first = Load("f0.msg");
    EXPECT_EQ(Load("f0.msg").get(), first.get());
    EXPECT_EQ(counting->opens["f0.msg"], 1);
    for (int i = 1; i < 20; ++i)
        Load("f" + std::to_string(i) + ".msg");
    Load("f1.msg"); // f0 is now the least recently used
    EXPECT_EQ(thv::GetMsgCache().Count(), 20u);
    Load("f20.msg");
    EXPECT_EQ(thv::GetMsgCache().Count(), 20u);
    // Find looks only at what is cached. The provider still serves f0.msg, so Get would load it
    // again and hide the drop.
    EXPECT_FALSE(thv::GetMsgCache().Find("f0.msg"));
    EXPECT_TRUE(thv::GetMsgCache().Find("f1.msg"));
    EXPECT_EQ(Text(first->Get("k")), "f0.msg") << "a handle keeps a dropped file readable";
    EXPECT_EQ(thv::GetMsgCache().GetName(), "msg");
}

} // namespace
