/*
 * Checks that MakeLightingObjects returns lighting holders of modes 0, 1 and 3 in a fixed order,
 * each carrying the restorable-resource key.
 */
#include <gtest/gtest.h>

#include "framework/scene/material_lighting.h"

using namespace bren;

// The device's fifteen lighting objects come in a fixed order of kinds and option pairs.
TEST(LightingObjects, FifteenKindsInRegistrationOrder)
{
    const std::vector<ref_object<CD3DResource>> holders = MakeLightingObjects();
    struct Want {
        int mode;
        DWORD flags;
    };
    // First the three modes with flags 0, then for each mode the top bit combined with low bits 3,
    // 1, 2 and 0, giving 3 + 3 * 4 = 15. The size is asserted first because the loop indexes this
    // table.
    const Want want[15] = {{0, 0},           {1, 0},           {3, 0},           {0, 0x80000003u},
                           {0, 0x80000001u}, {0, 0x80000002u}, {0, 0x80000000u}, {1, 0x80000003u},
                           {1, 0x80000001u}, {1, 0x80000002u}, {1, 0x80000000u}, {3, 0x80000003u},
                           {3, 0x80000001u}, {3, 0x80000002u}, {3, 0x80000000u}};
    ASSERT_EQ(holders.size(), 15u);
    for (std::size_t i = 0; i < holders.size(); ++i) {
        const auto* holder = dynamic_cast<const CLightingResource*>(holders[i].get());
        ASSERT_NE(holder, nullptr) << i;
        EXPECT_EQ(holder->GetKey(), kRestorableResourceKey) << i;
        EXPECT_EQ(holder->Lighting().GetMode(), want[i].mode) << i;
        EXPECT_EQ(holder->Lighting().GetFlags(), want[i].flags) << i;
    }
}
