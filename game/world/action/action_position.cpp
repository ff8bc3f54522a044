/*
 * Turns an action's placement into a world point or a world matrix. A context variable holding a
 * position value wins; otherwise the point frozen by Capture serves for anchor -4, and for other
 * anchors the point is worked out from the owner's nodes at each call. A pending random offset is
 * drawn at the first use that needs it and then kept in the object. With anchor -4, Capture has to
 * run before Resolve or ResolveMatrix, or the frozen point is still the origin. Ground projection
 * comes last and applies to whichever source gave the position.
 */
#include "game/world/action/action_position.h"

#include <cstdio>
#include <cstring>

#include "framework/core/random.h"
#include "framework/io/type_names.h"
#include "framework/scene/maths.h"
#include "game/world/combat/world_object.h"

namespace thv {

std::string MakePositionValue(const D3DXVECTOR3& position, const D3DXMATRIX& matrix)
{
    // 3 * 4 + 16 * 4 = 76, so the two copies below fill the string exactly; the terminating zero
    // is the string's own, outside size().
    std::string value(kPositionValueSize, '\0');
    const float p[3] = {position.x, position.y, position.z};
    std::memcpy(value.data(), p, sizeof(p));
    std::memcpy(value.data() + sizeof(p), &matrix.m[0][0], 16 * sizeof(float));
    return value;
}

bool ReadPositionValue(const bren::CTypedValue& value, D3DXVECTOR3* position, D3DXMATRIX* matrix)
{
    // Any other variable is not a position: reading 19 floats from it would run past its data.
    if (value.GetType() != bren::TYPE_STRING)
        return false;
    const auto* text = static_cast<const std::string*>(value.GetData());
    // A longer string passes too, and its extra bytes are ignored.
    if (text->size() < kPositionValueSize)
        return false;
    // Either output may be null: Resolve asks for the point only, ResolveMatrix for the matrix
    // only.
    if (position) {
        float p[3];
        std::memcpy(p, text->data(), sizeof(p));
        *position = D3DXVECTOR3(p[0], p[1], p[2]);
    }
    if (matrix)
        std::memcpy(&matrix->m[0][0], text->data() + 3 * sizeof(float), 16 * sizeof(float));
    return true;
}

CActionPosition::CActionPosition(std::int32_t anchor_, const std::string& text, bool projectToLand_)
    : anchor(anchor_), projectToLand(projectToLand_)
{
    if (text.empty())
        return;
    switch (text[0]) {
    case '!':
        // The '!' is dropped from the name, while '#' below stays part of it.
        variableName = text.substr(1);
        break;
    case '?': {
        float v[6] = {0, 0, 0, 0, 0, 0};
        // Numbers that are missing stay 0: "?1,2,3" gives a box between (1,2,3) and the origin.
        std::sscanf(text.c_str(), "?%f,%f,%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        offset = D3DXVECTOR3(v[0], v[1], v[2]);
        randomUpper = D3DXVECTOR3(v[3], v[4], v[5]);
        // Only marked here, so copies taken before the first use each draw their own point.
        randomPending = true;
        break;
    }
    case '#':
        variableName = text;
        break;
    default:
        bren::ParseVec3(text.c_str(), &offset);
        break;
    }
}

CActionPosition::CActionPosition(std::int32_t anchor_, const D3DXVECTOR3& offset_, bool projectToLand_)
    : anchor(anchor_), offset(offset_), projectToLand(projectToLand_)
{
}

void CActionPosition::DrawRandomOffset()
{
    if (!randomPending)
        return;
    bren::CMersenneTwister& random = bren::GetRandom();
    float* c = &offset.x;
    const float* upper = &randomUpper.x;
    for (int i = 0; i < 3; ++i) {
        // The factor is 2^-32, which maps a 32-bit output to 0..1; the largest outputs round up to
        // exactly 1.
        const float u = static_cast<float>(random.Next()) * 2.3283064e-10f;
        // The corners may come in either order: from 2 to -2 with u = 0.25 gives 1.
        c[i] = c[i] + (upper[i] - c[i]) * u;
    }
    randomPending = false;
}

void CActionPosition::Capture(CWorldObject& owner)
{
    if (anchor != kAnchorCaptured)
        return;
    // The draw must come first, because the frozen point is built from offset; drawn later, it
    // would freeze the box's first corner.
    DrawRandomOffset();
    const bren::TransformNodeRef node = owner.GetAttachNode(kAnchorCaptured);
    if (node)
        node->TransformVector(&captured, offset, true);
    else
        captured = offset;
}

D3DXVECTOR3 CActionPosition::AnchoredPoint(CWorldObject& owner)
{
    D3DXVECTOR3 turned = offset;
    // The owner's own node turns the offset, even when the anchor is another node; without a node
    // it stays unturned.
    if (const bren::TransformNodeRef& own = owner.GetNode())
        own->TransformVector(&turned, offset, false);
    // Without an attach node the base is the world origin, so the turned offset itself becomes the
    // world point.
    D3DXVECTOR3 base(0, 0, 0);
    if (const bren::TransformNodeRef node = owner.GetAttachNode(anchor))
        node->GetWorldPosition(&base);
    return turned + base;
}

bool CActionPosition::FindVariable(CPositionContext* action, D3DXVECTOR3* position, D3DXMATRIX* matrix) const
{
    if (variableName.empty() || !action)
        return false;
    bren::CTypedValue value;
    if (!action->GetVariable(variableName, value))
        return false;
    // A variable of another type or too short counts as not found, so the caller falls back to the
    // anchor.
    return ReadPositionValue(value, position, matrix);
}

bool CActionPosition::FindLand(CWorldObject& owner, const D3DXVECTOR3& at, D3DXVECTOR3* land)
{
    CMotionState probe;
    probe.position = at;
    probe.flags = MOTION_NO_FLOORS | MOTION_NO_WALLS | MOTION_NO_CEILINGS | MOTION_FIND_GROUND;
    if (!owner.ProbeGround(probe))
        return false;
    *land = probe.groundPoint;
    return true;
}

D3DXVECTOR3 CActionPosition::Resolve(CWorldObject& owner, CPositionContext* action)
{
    D3DXVECTOR3 position;
    // When the variable is found, no random number is used and the draw stays pending.
    if (!FindVariable(action, &position, nullptr)) {
        DrawRandomOffset();
        position = anchor == kAnchorCaptured ? captured : AnchoredPoint(owner);
    }
    D3DXVECTOR3 land;
    // The ground replaces the height found so far, and only offset.y is added: land at 2 with
    // offset.y 0.5 gives 2.5. Without ground the position stays as it is.
    if (projectToLand && FindLand(owner, position, &land))
        position = D3DXVECTOR3(land.x, land.y + offset.y, land.z);
    return position;
}

D3DXMATRIX CActionPosition::ResolveMatrix(CWorldObject& owner, CPositionContext* action)
{
    D3DXMATRIX matrix;
    // The position then comes from the matrix's own fourth row, not from the three floats at the
    // head of the value.
    if (!FindVariable(action, nullptr, &matrix)) {
        DrawRandomOffset();
        const D3DXVECTOR3 p = anchor == kAnchorCaptured ? captured : AnchoredPoint(owner);
        D3DXMATRIX rotation;
        D3DXMatrixIdentity(&rotation);
        if (const bren::TransformNodeRef& own = owner.GetNode())
            rotation = own->GetWorldMatrix();
        // The owner's translation is cleared so that only p places the result; otherwise the
        // owner's position would be added to it.
        rotation._41 = rotation._42 = rotation._43 = 0.0f;
        D3DXMATRIX translation;
        bren::MatrixTranslation(&translation, p.x, p.y, p.z);
        bren::MatrixMultiply(&matrix, &rotation, &translation);
    }
    D3DXVECTOR3 land;
    if (projectToLand && FindLand(owner, D3DXVECTOR3(matrix._41, matrix._42, matrix._43), &land)) {
        matrix._41 = land.x;
        matrix._42 = land.y + offset.y;
        matrix._43 = land.z;
    }
    return matrix;
}

} // namespace thv
