// Geography model names, chip grids and the model cache.
#include <gtest/gtest.h>

#include "framework/core/exception.h"
#include "tests/game/world/geography/geo_fixture.h"

namespace {

using namespace geotest;
using thv::BuildGeographyModel;
using thv::CGeographyDef;
using thv::GEO_LAYER_VISUAL;

class GeoModelTest : public GeoTest {
protected:
    static CGeographyDef Chip(const std::string& prefix, std::uint32_t width, std::uint32_t height,
                              std::vector<std::uint16_t> cells)
    {
        // A cell holds the tile kind in its low byte and the variant in its high byte: 0x0a0d is
        // kind 13, variant 10, and names prefix_d0_10.msh. Cell 0 is empty.
        CGeographyDef d;
        d.chipPrefix = prefix;
        d.chipWidth = width;
        d.chipHeight = height;
        d.chipCells = std::move(cells);
        return d;
    }
    // A 4 x 4 tile over x 0..4, z -4..0.
    static ModelFileSource Tile(const char* material = "atrib0:1") { return Model({Floor(0, -4, 4, 0, 0)}, {material}); }

    // The positions of a model's vertices.
    static std::vector<D3DXVECTOR3> Positions(CModel& m)
    {
        std::vector<D3DXVECTOR3> out;
        for (const ModelVertex& v : modeltest::ModelTest::Frame(m, 0))
            out.push_back({v.x, v.y, v.z});
        return out;
    }
};

TEST_F(GeoModelTest, SingleFilesAreNamedFromTheSource)
{
    PutModel("wall.msh", Model({WallZ(0, 0, 2, 0, 2)}));
    PutModel("0_wall.msh", Model({Floor(0, 0, 1, 1, 0)}));
    PutModel("2_wall.msh", Model({Floor(0, 0, 1, 1, 2)}));
    CGeographyDef d;
    d.src = "wall";
    const struct {
        std::uint8_t layer;
        const char* file;
        bool found;
    } cases[] = {{GEO_LAYER_VISUAL, "wall.msh", true},
                 {0, "0_wall.msh", true},
                 {1, "1_wall.msh", false},
                 {2, "2_wall.msh", true},
                 {3, "3_wall.msh", false}};
    for (const auto& c : cases) {
        auto model = BuildGeographyModel(d, c.layer);
        EXPECT_EQ(bool(model), c.found) << c.file;
        // The provider counts failed opens too, so missing files also show one. Layer 1 gives no
        // model although 0_wall.msh exists: for single files BuildGeographyModel does not fall
        // back to a lower layer.
        EXPECT_EQ(Opens(c.file), 1) << c.file;
        if (model) {
            EXPECT_TRUE(model->mesh) << c.file;
        }
    }
}

TEST_F(GeoModelTest, LongSourceNamesLoadInEveryLayer)
{
    // A fixed 32-byte name buffer would overflow here.
    const std::string src(40, 'n');
    // The finished name has 2 + 40 + 4 = 46 characters.
    PutModel("3_" + src + ".msh", Model({Floor(0, 0, 1, 1, 0)}));
    CGeographyDef d;
    d.src = src;
    auto model = BuildGeographyModel(d, 3);
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->mesh);
}

TEST_F(GeoModelTest, ChipGridPlacesCellsOnTheFourUnitGrid)
{
    PutModel("p_a0_00.msh", Tile());
    auto model = BuildGeographyModel(Chip("p", 3, 2, {1, 1, 1, 1, 1, 1}), GEO_LAYER_VISUAL);
    ASSERT_TRUE(model && model->mesh);
    EXPECT_EQ(model->name, "p");
    EXPECT_EQ(Opens("p_a0_00.msh"), 1);
    const auto positions = Positions(*model);
    // Six cells of four vertices each; a wrong count must stop the test here, since the loop below
    // indexes up to vertex 20.
    ASSERT_EQ(positions.size(), 24u);
    // Each tile's first corner (0, 0, -4) moved to its cell.
    const float xs[] = {0, 4, 8, 0, 4, 8}, zs[] = {0, 0, 0, -4, -4, -4};
    for (int i = 0; i < 6; ++i) {
        // Vertices follow cell order, row by row, with x growing along a row and z falling by 4
        // per row. Cell 4 is column 1 of row 1, so its first corner (0, 0, -4) lands at x 4, z -8.
        EXPECT_EQ(positions[std::size_t(i) * 4].x, xs[i]) << i;
        EXPECT_EQ(positions[std::size_t(i) * 4].z, zs[i] - 4) << i;
    }
    // A grid that claims more cells than it holds stops at the last one.
    auto few = BuildGeographyModel(Chip("p", 0x10000, 0x10000, {1, 1}), GEO_LAYER_VISUAL);
    ASSERT_TRUE(few && few->mesh);
    // In 32 bits 0x10000 times 0x10000 wraps to 0, so the claimed size cannot serve as the limit;
    // the two cells held give 2 x 4 = 8 vertices.
    EXPECT_EQ(Positions(*few).size(), 8u);
}

TEST_F(GeoModelTest, ChipCellsNameTheirTiles)
{
    PutModel("prefix_f0_00.msh", Tile());
    PutModel("prefix_d0_10.msh", Tile());
    auto model = BuildGeographyModel(Chip("prefix", 2, 1, {0x0011, 0x0a0d}), GEO_LAYER_VISUAL);
    ASSERT_TRUE(model && model->mesh);
    EXPECT_EQ(Opens("prefix_f0_00.msh"), 1);
    EXPECT_EQ(Opens("prefix_d0_10.msh"), 1);
    // Kinds 13 to 16 share the "d0" files; each is its own cell value, the file one cache entry.
    EXPECT_EQ(thv::ChipName(13), std::string("d0"));
    EXPECT_EQ(thv::ChipName(16), std::string("d0"));
    EXPECT_EQ(thv::ChipName(36), std::string("rd3"));
    auto four = BuildGeographyModel(Chip("prefix", 4, 1, {0x0a0d, 0x0a0e, 0x0a0f, 0x0a10}), GEO_LAYER_VISUAL);
    EXPECT_EQ(Positions(*four).size(), 16u);
    // All four cells resolve to a file already read by the first build, so the cache must serve
    // them.
    EXPECT_EQ(Opens("prefix_d0_10.msh"), 1);
}

TEST_F(GeoModelTest, CollisionChipLayersFallBackAndSkipGroundTiles)
{
    PutModel("0_p_a0_00.msh", Tile());
    PutModel("p_a0_00.msh", Tile());
    PutModel("p_g0_00.msh", Tile());
    // 0x0001 is kind 1, file part a0, and 0x0015 is kind 21, file part g0.
    const CGeographyDef d = Chip("p", 2, 1, {0x0001, 0x0015});
    // Layer 3 finds only the layer-0 file and keeps it under its own name.
    auto layer3 = BuildGeographyModel(d, 3);
    ASSERT_TRUE(layer3 && layer3->mesh);
    EXPECT_EQ(Positions(*layer3).size(), 4u); // the g0 cell is not a collision tile
    for (const char* tried : {"3_p_a0_00.msh", "2_p_a0_00.msh", "1_p_a0_00.msh", "0_p_a0_00.msh"})
        EXPECT_EQ(Opens(tried), 1) << tried;
    EXPECT_EQ(Opens("3_p_g0_00.msh"), 0);
    BuildGeographyModel(d, 3);
    EXPECT_EQ(Opens("0_p_a0_00.msh"), 1) << "cached under the layer-3 name";
    // The visual model takes g0 tiles.
    EXPECT_EQ(Positions(*BuildGeographyModel(d, GEO_LAYER_VISUAL)).size(), 8u);
    EXPECT_EQ(Opens("p_g0_00.msh"), 1);
}

TEST_F(GeoModelTest, GridsThatPlaceNothingGiveNoModel)
{
    PutModel("p_g0_00.msh", Tile());
    PutModel("p_a0_00.msh", Triangle());
    // The results must be null, not exceptions. In the second case no layer file exists for g0,
    // and a collision tile found in no layer would throw, so null shows that kinds 21 to 24 were
    // skipped rather than looked up.
    const struct {
        const char* what;
        CGeographyDef def;
        std::uint8_t layer;
    } cases[] = {
        {"all empty", Chip("p", 2, 2, {0, 0, 0, 0}), GEO_LAYER_VISUAL},
        {"only ground tiles in a collision layer", Chip("p", 4, 1, {21, 22, 23, 24}), 0},
        {"a tile of one triangle", Chip("p", 1, 1, {1}), GEO_LAYER_VISUAL},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(BuildGeographyModel(c.def, c.layer)) << c.what;
}

TEST_F(GeoModelTest, ChipKindsBeyondTheTableAreSkippedAndLoggedOnce)
{
    PutModel("p_a0_00.msh", Tile());
    // Kind 40 and kind 0x33 = 51 both lie past the table and are dropped, which leaves the one
    // tile of kind 1. Only the first unknown kind of the grid reaches the log.
    auto model = BuildGeographyModel(Chip("p", 3, 1, {40, 1, 0x0233}), GEO_LAYER_VISUAL);
    ASSERT_TRUE(model && model->mesh);
    EXPECT_EQ(Positions(*model).size(), 4u);
    const std::string log = Log();
    EXPECT_NE(log.find("Unknown chip kind:40 in p\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Unknown chip kind:51"), std::string::npos) << log;
}

TEST_F(GeoModelTest, MissingFilesAndExplicitLayers)
{
    CGeographyDef visual;
    visual.src = "gone";
    // Caught by hand rather than with EXPECT_THROW so that the message can be checked as well;
    // ADD_FAILURE covers the case where nothing is thrown.
    try {
        BuildGeographyModel(visual, GEO_LAYER_VISUAL);
        ADD_FAILURE() << "no exception";
    } catch (const Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("NotFound:gone.msh"), std::string::npos) << e.what();
    }
    // A chip tile in no layer.
    EXPECT_THROW(BuildGeographyModel(Chip("p", 1, 1, {1}), 2), Common::CNullPointerException);

    PutModel("char.msh", Model({Floor(0, 0, 1, 1, 0)}));
    CGeographyDef named;
    named.explicitLayers = true;
    named.layerModels[0] = "char.msh";
    named.layerModels[2] = "missing.msh";
    EXPECT_TRUE(BuildGeographyModel(named, 0));
    EXPECT_FALSE(BuildGeographyModel(named, 1)) << "an empty name is no model";
    // A file named outright must exist. A missing layer file whose name is made from src only
    // gives no model.
    EXPECT_THROW(BuildGeographyModel(named, 2), Common::CException);
}

TEST_F(GeoModelTest, CacheIsKeyedByModeAndNameAndReadAgainAfterAClear)
{
    PutModel("rock.msh", Model({Floor(0, 0, 1, 1, 0)}));
    // An empty stream makes the cache open the file by name, which the open counts below rely on.
    auto a = thv::LoadCachedGeographyModel(thv::GEO_MODE_VISUAL, "rock.msh", StreamRef());
    auto b = thv::LoadCachedGeographyModel(thv::GEO_MODE_VISUAL, "rock.msh", StreamRef());
    auto c = thv::LoadCachedGeographyModel(thv::GEO_MODE_COLLISION, "rock.msh", StreamRef());
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    // The second call was served from the cache, while the third needed another read because the
    // mode is part of the key.
    EXPECT_EQ(Opens("rock.msh"), 2);
    EXPECT_EQ(thv::CountCachedGeographyModels(), 2u);
    // Two definitions of one source share the model.
    CGeographyDef d;
    d.src = "rock";
    EXPECT_EQ(BuildGeographyModel(d, GEO_LAYER_VISUAL).get(), a.get());
    thv::ClearGeographyModelCache();
    EXPECT_EQ(thv::CountCachedGeographyModels(), 0u);
    EXPECT_TRUE(a->mesh) << "holders keep their model";
    // The first model is still held, so its address cannot be reused and a different pointer does
    // prove a new load.
    EXPECT_NE(BuildGeographyModel(d, GEO_LAYER_VISUAL).get(), a.get());
    EXPECT_EQ(Opens("rock.msh"), 3);
}

TEST_F(GeoModelTest, MergedChipTilesKeepTheirCollisionAttributes)
{
    PutModel("0_p_a0_00.msh", Tile("atrib0:1"));
    PutModel("0_p_b0_00.msh", Tile("atrib0:7"));
    // Kinds 1 and 5 take the a0 and b0 tiles, whose materials carry attributes 1 and 7. The tiles
    // cover x 0 to 4 and 4 to 8, so the queries at x 2 and 6 meet one each; a merge that kept only
    // the first material would report 1 at both.
    auto model = BuildGeographyModel(Chip("p", 2, 1, {1, 5}), 0);
    ASSERT_TRUE(model && model->mesh);
    CCollisionGrid grid;
    grid.AddModel(*model);
    grid.Build(2.5f, 2.5f);
    for (const auto& [x, attribute] : std::vector<std::pair<float, DWORD>>{{2, 1}, {6, 7}}) {
        CSphereSweep q;
        q.position = {x, 1, -2};
        ASSERT_TRUE(grid.FindGround(q)) << x;
        EXPECT_EQ(*q.ground.GetAttribute(), attribute) << x;
    }
}

} // namespace
