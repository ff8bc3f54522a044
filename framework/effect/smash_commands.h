#pragma once
// Smashing: "Smash" breaks its effect's model into triangles, a few more at each of its keys,
// each running an effect definition of its own as a polygon piece (see effect_elements.h). The
// "Poly" commands are for those definitions: they move, turn and push the piece's triangle
// inside the smashed model's vertex buffer.
#include <cstdint>
#include <map>
#include <set>

#include "framework/effect/effect_command.h"
#include "framework/effect/effect_elements.h"

namespace bren {

// "Smash": keys (definition id, count); a count of 0 detaches every remaining triangle.
class CSmashCommand final : public keyed_command<CSmashCommand, CKeyIntShort> {
public:
    EffectCommandRef Clone() const override;
    bool IsShared() const override { return false; }
    void Apply(CEffect& effect, const CKeyIntShort& value) override;
    void Reset() override;

    bool started = false;
    std::uint16_t detached = 0;
    VertexHolder lockedVertices = nullptr;
    CEffectList::Position unlockPosition{};
    // The model copy with three vertices of its own per triangle, made at the first key.
    ref_object<CModel> separatedModel;
    // Polygon definition ids already reported as unknown, shared by the column's copies.
    ref_object<std::set<std::uint32_t>> reportedIds{new std::set<std::uint32_t>()};

    // A fresh reported-id set per column.
    void Loaded(const CMtaRow& record) override;

private:
    void Separate(CEffect& effect);
};

// "PolyMove" and "PolyPose" act at the frames whose key is 1.
class CPolygonStepCommand : public CEffectCommand {
public:
    EffectCommandRef Create(const CMtaRow& record, CStream& stream) const override;
    bool HasKeyAt(std::uint16_t frame) const override { return keyFrames->count(frame) != 0; }

    ref_object<std::map<std::uint16_t, std::uint8_t>> keyFrames{new std::map<std::uint16_t, std::uint8_t>()};

protected:
    virtual CPolygonStepCommand* Make() const = 0;
};

// "PolyMove": the triangle's three vertices move by the polygon's velocity (not scaled).
class CPolyMoveCommand final : public CPolygonStepCommand {
public:
    void Execute(CEffect& effect) override;

protected:
    CPolygonStepCommand* Make() const override { return new CPolyMoveCommand(); }
};

// "PolyPose": the triangle turns by the polygon's angle about its axis through its centre.
class CPolyPoseCommand final : public CPolygonStepCommand {
public:
    void Execute(CEffect& effect) override;

protected:
    CPolygonStepCommand* Make() const override { return new CPolyPoseCommand(); }
};

// "PolyAddVelocity": a world-space vector, taken into the smashed model's space, added to the
// polygon's velocity on every frame of the track.
class CPolyAddVelocityCommand final
    : public track_command<CPolyAddVelocityCommand, CKeyVec3, D3DXVECTOR3> {
public:
    void Apply(CEffect& effect, const D3DXVECTOR3& value) override;
};

// The float 0.333333 (bits 0x3EAAAA9F), a little under a third: a triangle's centre is the sum
// of its corners times this.
inline constexpr float kPolygonCentreWeight = 0.333333f;

void RegisterSmashCommand(CEffectCommandRegistry& registry);
// "PolyMove", "PolyPose", "PolyAddVelocity".
void RegisterPolygonCommands(CEffectCommandRegistry& registry);

} // namespace bren
