#pragma once
// Where an action places things (effects, hit areas, area centres, warp points) relative to its
// owner: an offset from a node of the owner, a context variable holding a position value, a
// random point drawn once inside a box, or a point frozen at the action's start; optionally
// dropped onto the ground below.
//
// Position value: how a placement travels through script and action variables, a string value
// of 76 bytes: three floats of a world position, then the sixteen floats of a world matrix
// (row by row, as the transform nodes hold it), and a terminating zero byte.
#include <cstdint>
#include <string>

#include "framework/scene/typed_value.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CWorldObject;

inline constexpr std::size_t kPositionValueSize = 76;
// The anchor that freezes the position at the action's start.
inline constexpr std::int32_t kAnchorCaptured = -4;
// The anchor of a definition that names none (the owner's reference node).
inline constexpr std::int32_t kAnchorDefault = -3;

// A position value of a point and a matrix.
std::string MakePositionValue(const D3DXVECTOR3& position, const D3DXMATRIX& matrix);
// The point and matrix of a position value: only a string value of at least 76 bytes is one.
bool ReadPositionValue(const bren::CTypedValue& value, D3DXVECTOR3* position, D3DXMATRIX* matrix);

// What a position reads of the action it belongs to: a context variable by name ("_tPos",
// "_vPos", or a variable of the action's variable table).
class CPositionContext {
public:
    virtual ~CPositionContext() = default;
    // False when the action has no such variable.
    virtual bool GetVariable(const std::string& name, bren::CTypedValue& out) = 0;
};

class CActionPosition {
public:
    CActionPosition() = default;
    // The definition form: "" (no offset), "!name" (the variable name), "?x0,y0,z0,x1,y1,z1"
    // (a random point of the box), "#name" (the variable "#name"), else a vector text.
    CActionPosition(std::int32_t anchor, const std::string& text, bool projectToLand);
    CActionPosition(std::int32_t anchor, const D3DXVECTOR3& offset, bool projectToLand);

    // Anchor -4 only: freezes the owner's anchor point plus the offset.
    void Capture(CWorldObject& owner);
    // The world position.
    D3DXVECTOR3 Resolve(CWorldObject& owner, CPositionContext* action);
    // The world placement with the owner's orientation.
    D3DXMATRIX ResolveMatrix(CWorldObject& owner, CPositionContext* action);

    std::int32_t anchor = kAnchorDefault;
    std::string variableName;
    D3DXVECTOR3 offset{0, 0, 0};
    D3DXVECTOR3 captured{0, 0, 0};
    bool projectToLand = false;
    bool randomPending = false;
    D3DXVECTOR3 randomUpper{0, 0, 0};

private:
    void DrawRandomOffset();
    // The anchor point plus the offset turned by the owner's node.
    D3DXVECTOR3 AnchoredPoint(CWorldObject& owner);
    bool FindVariable(CPositionContext* action, D3DXVECTOR3* position, D3DXMATRIX* matrix) const;
    // The ground below the point (the owner's ground probe); false without ground.
    static bool FindLand(CWorldObject& owner, const D3DXVECTOR3& at, D3DXVECTOR3* land);
};

} // namespace thv
