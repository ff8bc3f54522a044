// Shut-down releases the geography model cache at its "VisualInstances" step.
#include <gtest/gtest.h>

#include "framework/io/stream.h"
#include "game/app/game_application.h"
#include "game/world/geography/geography_model.h"
#include "tests/game/app/boot_fixture.h"

namespace {

using boottest::BootTest;

TEST_F(BootTest, ShutDownEmptiesTheGeographyModelCache)
{
    // Bytes that are no model still take a cache entry, so no real mesh is needed.
    const char bytes[] = "not a model";
    bren::StreamRef stream(
        new bren::CMemoryStream(bytes, DWORD(sizeof bytes), bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED));
    thv::LoadCachedGeographyModel(thv::GEO_MODE_COLLISION, "0_rock.msh", stream);
    // Without an entry here, the zero after the shut-down would prove nothing.
    ASSERT_EQ(thv::CountCachedGeographyModels(), 1u);
    {
        thv::CGameApplication application;
        EXPECT_TRUE(application.TermResource());
    }
    EXPECT_EQ(thv::CountCachedGeographyModels(), 0u);
    const std::string log = Log();
    // The two lines must be adjacent, which pins the VisualInstances step right after the Minimap
    // one.
    EXPECT_NE(log.find("Release Minimap\nRelease VisualInstances\n"), std::string::npos) << log;
}

} // namespace
