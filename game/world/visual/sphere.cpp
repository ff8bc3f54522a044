/*
 * Places body spheres in the world and pushes the owner back when scenery blocks a limb. Arm
 * stores the parent node's world position; once the node has moved, Resolve sweeps from that point
 * to the new one and writes the correction into both the base node and the move record.
 */
#include "game/world/visual/sphere.h"

#include "game/player/xml_attributes.h"
#include "game/world/geography/geography_set.h"

namespace thv {

D3DXVECTOR3 NodeWorldPosition(ISphereOwner& owner, std::int32_t index)
{
    D3DXVECTOR3 out(0, 0, 0);
    if (bren::CTransformNode* node = owner.GetNode(index))
        node->GetWorldPosition(&out);
    return out;
}

float CSphere::GetRadius(ISphereOwner* owner) const
{
    // With a visual scale of (2, 1, 1) a radius of 0.5 becomes 1.0; the y and z scales play no
    // part.
    return owner ? radius * owner->GetVisualScale().x : radius;
}

D3DXVECTOR3 CSphere::GetWorldPosition(ISphereOwner& owner) const
{
    const D3DXVECTOR3 move = owner.GetPendingMove();
    // The foot position already holds the pending move; it is added once more, as the data expects.
    if (parent == -2)
        return move + owner.GetNextFootPosition() + pos;
    D3DXVECTOR3 out = pos;
    // Without a node, out stays the raw pos, so the result is the pending move plus that offset.
    if (bren::CTransformNode* node = owner.GetNode(parent))
        node->TransformVector(&out, pos, true);
    return move + out;
}

void CSphere::Read(bren::CXmlReader& reader, const char** attributes, std::int32_t defaultParent,
                   float defaultRadius, const D3DXVECTOR3& defaultPos)
{
    if (!GetAttributeInt(reader, attributes, "parent", parent))
        parent = defaultParent;
    if (!ScanAttribute(reader, attributes, "radius", radius))
        radius = defaultRadius;
    if (!GetAttributeVec3(reader, attributes, "pos", pos))
        pos = defaultPos;
}

void CExtCollisionSphere::Arm(ISphereOwner& owner)
{
    armed = true;
    lastPosition = NodeWorldPosition(owner, parent);
}

void CExtCollisionSphere::Resolve(ISphereOwner& owner, CGeographySet& geography, float scale)
{
    Resolve(owner, scale, [&geography](bren::CSphereSweep& query) { geography.SweepLayer(query, 2); });
}

void CExtCollisionSphere::Resolve(ISphereOwner& owner, float scale,
                                  const std::function<void(bren::CSphereSweep&)>& sweep)
{
    if (!armed)
        return;
    armed = false;
    bren::CSphereSweep& record = owner.GetMoveRecord();
    const D3DXVECTOR3 current = NodeWorldPosition(owner, parent);
    bren::CSphereSweep query;
    query.position = lastPosition;
    query.movement = current - lastPosition;
    // The null owner leaves the visual scale out; the caller's scale takes its place.
    query.radius = GetRadius(nullptr) * scale;
    query.flags = (record.flags & 0xFFFFu) | 0x201u;
    if (record.floorHit.IsSet())
        query.flags |= 0x40u;
    sweep(query);
    if (!query.wallHit.IsSet() && !query.ceilingHit.IsSet())
        return;
    // The sweep reports its result in the query: from x 0 towards 3, an end at 2 gives a
    // correction of -1.
    D3DXVECTOR3 correction = query.position + query.movement - current;
    if (correction.y > 0 || record.floorHit.IsSet())
        correction.y = 0;
    if (bren::CTransformNode* base = owner.GetBaseNode())
        base->OffsetPosition(correction.x, correction.y, correction.z);
    record.position += correction;
    // A hit already in the record is kept, so the first one found stands.
    if (!record.wallHit.IsSet() && query.wallHit.IsSet())
        record.wallHit = query.wallHit;
    if (!record.ceilingHit.IsSet() && query.ceilingHit.IsSet())
        record.ceilingHit = query.ceilingHit;
}

} // namespace thv
