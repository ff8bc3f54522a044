#pragma once
// A world object that tests can build: a step that does nothing and a ground probe that finds
// the plane y = groundHeight when hasGround is set.
#include "framework/scene/transform_node.h"
#include "game/world/combat/world_object.h"

namespace worldtest {

class TestObject : public thv::CWorldObject {
public:
    void Step() override {}
    bool ProbeGround(thv::CMotionState& probe) override
    {
        ++probes;
        if (!hasGround)
            return false;
        probe.groundPoint = D3DXVECTOR3(probe.position.x, groundHeight, probe.position.z);
        return true;
    }
    std::int32_t GetSide() const override { return side; }

    bool hasGround = false;
    float groundHeight = 0.0f;
    int probes = 0;
    std::int32_t side = 1;
};

inline bren::TransformNodeRef NewNode(const char* name)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return bren::CreateTransformNode(name, identity);
}

inline D3DXVECTOR3 WorldPosition(bren::CTransformNode& node)
{
    D3DXVECTOR3 p;
    node.GetWorldPosition(&p);
    return p;
}

} // namespace worldtest

#include <gtest/gtest.h>

namespace worldtest {

inline void ExpectNear(const D3DXVECTOR3& v, float x, float y, float z, float eps = 1e-5f)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

} // namespace worldtest
