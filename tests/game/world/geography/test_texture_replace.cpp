// Texture replacement sets and the maps' replacement lists.
#include <gtest/gtest.h>

#include "framework/core/exception.h"
#include "game/world/visual/texture_replace.h"
#include "tests/game/world/geography/geo_fixture.h"

namespace {

using namespace geotest;
using thv::CTextureReplaceSet;

// Checks how a replacement set changes the textures of slots and whole models, and how an XML list
// fills that set. The fixture puts small bitmaps and texts into a map of files, builds models
// whose materials start out wearing old.bmp, and turns a list's exception into a string. Tests set
// entries directly or through a list, run a replacement, then compare texture names or the set's
// key-to-value map, so an untouched material shows up as old.bmp.
class ReplaceTest : public GeoTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the loop below already writes through files_.
        GeoTest::SetUp();
        // Tests tell textures apart by record name alone, so the bitmaps can share one content: 12
        // bytes, which is 2 x 2 pixels of 3 bytes.
        for (const char* name : {"old.bmp", "a.bmp", "b.bmp", "c.bmp", "plain.bmp", "red.bmp"})
            files_->files[name] = gfxtest::MakeBmp(2, 2, 24, gfxtest::Bytes(12, 0x80));
    }

    // A model with n materials, each wearing old.bmp.
    CModel Dressed(std::size_t n)
    {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < n; ++i)
            names.push_back("m" + std::to_string(i));
        // One face per name, all alike: n = 2 gives the names m0 and m1 and two equal faces.
        std::vector<Face> faces(n, Floor(0, 0, 1, 1, 0));
        CModel model;
        ReadInto(model, modeltest::Bytes(Model(faces, names)));
        // The starting texture is put on after reading, so it does not depend on the names m0, m1
        // and so on.
        for (auto& m : model.materials)
            m.SetTexture(LoadTexture("old.bmp", 1, 1, 1, 0));
        return model;
    }

    static std::string TextureOf(const CModelMaterial& m)
    {
        // A slot without a record gives "(none)", so a comparison fails with readable text instead
        // of following a null record.
        return m.texture.GetRecord() ? m.texture.GetRecord()->name : std::string("(none)");
    }

    static std::vector<std::string> Textures(const CModel& model)
    {
        std::vector<std::string> out;
        for (const auto& m : model.materials)
            out.push_back(TextureOf(m));
        return out;
    }

    // Loads the list text as list.tml; the exception text when it throws.
    std::string Load(CTextureReplaceSet& set, const std::string& text)
    {
        // The name is fixed, so a second call replaces the text of the first. Entries set before a
        // throw stay in the set, and ListFailures counts them.
        PutText("list.tml", text);
        try {
            set.LoadList("list.tml");
        } catch (const Common::CException& e) {
            return e.what();
        }
        return std::string();
    }
};

TEST_F(ReplaceTest, NumberedKeysDressEachMaterial)
{
    CTextureReplaceSet set;
    set.SetTexture("GEOGRAPHY", "a.bmp");
    set.SetTexture("GEOGRAPHY01", "b.bmp");
    // With three materials, GEOGRAPHY dresses the first and GEOGRAPHY01 the second. Nothing is set
    // for the third, so it keeps old.bmp and the call returns false although two were changed.
    const struct {
        const char* what;
        std::size_t materials;
        const char* name;
        bool result;
        std::vector<std::string> textures;
    } cases[] = {
        {"numbered keys, the third missing", 3, "replace:GEOGRAPHY", false, {"a.bmp", "b.bmp", "old.bmp"}},
        {"a plain name on all", 3, "plain.bmp", true, {"plain.bmp", "plain.bmp", "plain.bmp"}},
        {"one material: the key without index", 1, "replace:GEOGRAPHY", true, {"a.bmp"}},
        {"an empty name", 2, "", false, {"old.bmp", "old.bmp"}},
        {"an unknown key", 1, "replace:NONE", false, {"old.bmp"}},
    };
    for (const auto& c : cases) {
        // A fresh model for each row, since a replacement changes the materials in place.
        CModel model = Dressed(c.materials);
        EXPECT_EQ(set.ReplaceModelTextures(model, c.name), c.result) << c.what;
        EXPECT_EQ(Textures(model), c.textures) << c.what;
    }
    // No materials means nothing was replaced: false, even though plain.bmp exists.
    CModel none;
    EXPECT_FALSE(set.ReplaceModelTextures(none, "plain.bmp"));
}

TEST_F(ReplaceTest, KeysAreResolvedOnce)
{
    CTextureReplaceSet set;
    set.SetTexture("A", "replace:B");
    set.SetTexture("B", "b.bmp");
    CTextureHandle slot = LoadTexture("old.bmp", 1, 1, 1, 0);
    // The value is loaded as a file name: not found, but the slot takes the load's result.
    EXPECT_TRUE(set.ReplaceTexture(slot, "replace:A"));
    // An empty slot passes as well. Only b.bmp is ruled out, which is what a second lookup through
    // key B would give.
    EXPECT_NE(slot.GetRecord() ? slot.GetRecord()->name : std::string(), "b.bmp");
}

TEST_F(ReplaceTest, DescriptionsUseTheSetsEntriesOnlyWhenItHasSome)
{
    // Both $ names are placeholders that the set's description entries fill in: $key gives the
    // record's name and $col the bitmap.
    PutText("d.tml", "<tml><name src=\"$key\"/><color src=\"$col\"/></tml>");
    CTextureReplaceSet plain, described;
    plain.SetTexture("K", "d.tml");
    described.SetTexture("K", "d.tml");
    described.SetDescriptionEntry("$key", "keyed");
    described.SetDescriptionEntry("$col", "red.bmp");
    CTextureHandle a, b;
    EXPECT_TRUE(plain.ReplaceTexture(a, "replace:K"));
    EXPECT_TRUE(described.ReplaceTexture(b, "replace:K"));
    ASSERT_TRUE(b.GetRecord());
    EXPECT_EQ(b.GetRecord()->name, "keyed");
    EXPECT_TRUE(b.GetTexture());
    // Without entries the slot may end up empty or under another name, but not as "keyed".
    EXPECT_FALSE(a.GetRecord() && a.GetRecord()->name == "keyed");
    // A description that cannot be read leaves the slot alone; a missing one throws.
    PutText("bad.tml", "<tml><name");
    EXPECT_FALSE(described.ReplaceTexture(a, "bad.tml"));
    EXPECT_THROW(described.ReplaceTexture(a, "gone.tml"), Common::CException);
}

TEST_F(ReplaceTest, TexturePackNamesSwapThePack)
{
    CModel model = Dressed(2);
    // The pack part up to ".ptx/" is exchanged and the rest kept: old.ptx/x.bmp with new.ptx/
    // becomes new.ptx/x.bmp.
    model.materials[0].textureName = "old.ptx/x.bmp";
    model.materials[1].textureName = "old.ptx/y.bmp";
    CTextureReplaceSet set;
    EXPECT_TRUE(set.ReplaceModelTextures(model, "new.ptx/"));
    EXPECT_EQ(model.materials[0].textureName, "new.ptx/x.bmp");
    EXPECT_EQ(model.materials[1].textureName, "new.ptx/y.bmp");
    // ".ptx/" earlier in the name as well: an ordinary name.
    CModel other = Dressed(1);
    other.materials[0].textureName = "old.ptx/x.bmp";
    set.ReplaceModelTextures(other, "a.ptx/b.ptx/");
    EXPECT_EQ(other.materials[0].textureName, "old.ptx/x.bmp");
}

TEST_F(ReplaceTest, ListsSetEntriesAtAnyDepthLaterOnesWinning)
{
    CTextureReplaceSet set;
    // A is set to a.bmp and then to c.bmp inside the group, so c.bmp stays. The "other" element
    // has a key and a value too, but only "replace" elements count.
    EXPECT_EQ(Load(set, "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<list><replace key=\"A\" value=\"a.bmp\"/>"
                        "<group><replace key=\"B\" value=\"b.bmp\"/><replace key=\"A\" value=\"c.bmp\"/></group>"
                        "<other key=\"C\" value=\"c.bmp\"/></list>"),
              "");
    EXPECT_EQ(set.GetTextures(), (std::map<std::string, std::string>{{"A", "c.bmp"}, {"B", "b.bmp"}}));
}

TEST_F(ReplaceTest, ListFailures)
{
    // The number in brackets is the line of the faulty element: 2 after one line break, 3 after
    // two. Entries read before the fault are kept, hence 1 for the row without a key.
    const struct {
        const char* what;
        const char* text; // null: no file
        const char* error;
        std::size_t kept;
    } cases[] = {
        {"missing file", nullptr, "NotFound:list.tml", 0},
        {"not XML", "<list><replace key=", "Failed Load:list.tml", 0},
        {"empty file", "", "Failed Load:list.tml", 0},
        {"no key", "<list><replace key=\"A\" value=\"a.bmp\"/>\n<replace value=\"b.bmp\"/></list>", "NotFound:key(2)", 1},
        {"no value", "<list>\n\n<replace key=\"A\"/></list>", "NotFound:value(3)", 0},
    };
    for (const auto& c : cases) {
        CTextureReplaceSet set;
        // Removes the previous row's list, so that the row without text finds no file wherever it
        // stands in the table.
        files_->files.erase("list.tml");
        std::string error;
        if (c.text) {
            error = Load(set, c.text);
        } else {
            try {
                set.LoadList("list.tml");
            } catch (const Common::CException& e) {
                error = e.what();
            }
        }
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(set.GetTextures().size(), c.kept) << c.what;
    }
    EXPECT_NE(Log().find("NotFound:list.tml\n"), std::string::npos);
}

TEST_F(ReplaceTest, FilesIdenticalToADescriptionNameTheDescription)
{
    const std::string description = "<tml><name src=\"$\"/><color src=\"red.bmp\"/></tml>";
    PutText("door.tml", description);
    PutText("copy.dat", description);
    std::string near = description;
    // Changes the l of the closing tag: same length, one byte different, which is enough for
    // near.dat to keep its own name.
    near[near.size() - 2] = 'X';
    PutText("near.dat", near);
    CTextureReplaceSet set;
    // copy.dat has the same bytes as door.tml, so DOOR01 ends up naming door.tml. The missing
    // gone.tml does not fail the list; its value is kept as written.
    EXPECT_EQ(Load(set, "<list><replace key=\"DOOR\" value=\"door.tml\"/><replace key=\"DOOR01\" value=\"copy.dat\"/>"
                        "<replace key=\"DOOR02\" value=\"near.dat\"/><replace key=\"GONE\" value=\"gone.tml\"/>"
                        "<replace key=\"PLAIN\" value=\"a.bmp\"/></list>"),
              "");
    EXPECT_EQ(set.GetTextures(), (std::map<std::string, std::string>{{"DOOR", "door.tml"},
                                                                      {"DOOR01", "door.tml"},
                                                                      {"DOOR02", "near.dat"},
                                                                      {"GONE", "gone.tml"},
                                                                      {"PLAIN", "a.bmp"}}));
}

} // namespace
