#pragma once
// What a map places besides its geography: begin points, points (route nodes from id 90000),
// script entities, and the route links between route nodes with the point's cheapest-first
// heap of outgoing links.
#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/world/map/entity_def.h"
#include "game/world/map/script_entity.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CScene;
class CMapPoint;
using MapPointRef = bren::ref_object<CMapPoint>;

// The eye position of a begin point without one.
inline constexpr float kNoEye = FLT_MAX;

class CBeginPoint {
public:
    CBeginPoint(std::int32_t id, const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                const D3DXVECTOR3& eye = D3DXVECTOR3(kNoEye, kNoEye, kNoEye));
    virtual ~CBeginPoint() = default;

    std::int32_t GetId() const { return id_; }
    const D3DXVECTOR3& GetPosition() const { return position_; }
    const D3DXVECTOR3& GetDirection() const { return direction_; }
    const D3DXVECTOR3& GetEye() const { return eye_; }
    bool HasEye() const { return !(eye_.x == kNoEye && eye_.y == kNoEye && eye_.z == kNoEye); }

private:
    std::int32_t id_;
    D3DXVECTOR3 position_;
    D3DXVECTOR3 direction_;
    D3DXVECTOR3 eye_;
};

using BeginPointRef = bren::ref_object<CBeginPoint>;

class CRouteLinkBase {
public:
    virtual ~CRouteLinkBase() = default;
    virtual bool IsPassable() const = 0;
    virtual const MapPointRef& GetTarget() const = 0;
    // The search cost, compared unsigned.
    virtual std::uint32_t GetWeight() const = 0;
    virtual float GetLength() const = 0;
    // Re-tests the link against the scene's dynamic geography.
    virtual void UpdatePassable(CScene&) {}
    // Where IsPassable reads its answer, for the route search to read it without a call; null
    // when the link has no such flag (then the search asks IsPassable).
    virtual const bool* GetPassableFlag() const { return nullptr; }
};

using RouteLinkBaseRef = bren::ref_object<CRouteLinkBase>;

// Counts the changes of any route graph in the process: a link added or dropped, a passage
// opened or closed. What is made from the links (the map's route classes) is made again when the
// count moved.
std::uint64_t GetRouteGraphEdits();
void NoteRouteGraphEdit();

// One direction of a connection; its length is what the map gives (the squared distance).
class CRouteLink : public CRouteLinkBase {
public:
    CRouteLink(const MapPointRef& source, const MapPointRef& target, float length);

    bool IsPassable() const final { return passable_; }
    const MapPointRef& GetTarget() const override { return target_; }
    std::uint32_t GetWeight() const override { return weight_; }
    float GetLength() const override { return length_; }
    // Passable while no dynamic geography piece stands between the two points' feet.
    void UpdatePassable(CScene& scene) override;
    const bool* GetPassableFlag() const final { return &passable_; }
    const MapPointRef& GetSource() const { return source_; }
    void SetPassable(bool passable)
    {
        if (passable != passable_)
            NoteRouteGraphEdit();
        passable_ = passable;
    }

private:
    MapPointRef source_;
    MapPointRef target_;
    float length_;
    std::uint32_t weight_;
    bool passable_ = true;
};

using RouteLinkRef = bren::ref_object<CRouteLink>;

// The opposite direction of an existing link: it answers from the link it mirrors.
class CRouteLinkBack : public CRouteLinkBase {
public:
    CRouteLinkBack(const RouteLinkRef& link, const MapPointRef& target) : link_(link), target_(target) {}

    bool IsPassable() const final { return link_->IsPassable(); }
    const MapPointRef& GetTarget() const override { return target_; }
    std::uint32_t GetWeight() const override { return link_->GetWeight(); }
    float GetLength() const override { return link_->GetLength(); }
    const bool* GetPassableFlag() const final { return link_->GetPassableFlag(); }
    const RouteLinkRef& GetLink() const { return link_; }

private:
    RouteLinkRef link_;
    MapPointRef target_;
};

class CMapPoint {
public:
    CMapPoint(std::int32_t id, std::int32_t level, const D3DXVECTOR3& position);
    virtual ~CMapPoint();
    CMapPoint(const CMapPoint&) = delete;
    CMapPoint& operator=(const CMapPoint&) = delete;

    std::int32_t GetId() const { return id_; }
    std::int32_t GetLevel() const { return level_; }
    const D3DXVECTOR3& GetPosition() const { return position_; }

    // Into the min-heap on the weight (the cheapest link first).
    void AddLink(const RouteLinkBaseRef& link);
    // IsPassable of the first link leading to the point; false when none does.
    bool IsLinkPassable(const CMapPoint* point) const;
    const std::vector<RouteLinkBaseRef>& GetLinks() const { return links_; }
    // What the route search reads of each link of GetLinks, in the same order, kept flat for its
    // inner loop (it reads them for every link of every point it opens): the target's search
    // slot (kNoSearchSlot for a link without a target) and position, the link's passable flag
    // (null: ask the link) and the target's handle. Made again after the links change.
    struct SearchLink {
        std::uint32_t slot;
        D3DXVECTOR3 position;
        const bool* passable;
        const CRouteLinkBase* link;
        const MapPointRef* target;
    };
    const std::vector<SearchLink>& GetSearchLinks() const;
    // The search slots of the link targets as bits: bit (slot mod 64) of word (slot / 64 -
    // GetFirstTargetWord()). Lets the search pass over a point all of whose targets it reached.
    const std::vector<std::uint64_t>& GetTargetWords() const;
    std::size_t GetFirstTargetWord() const;
    // A small number of its own among the points alive in the process (given back when the point
    // goes), by which the route search keeps its marks in one compact array.
    std::uint32_t GetSearchSlot() const { return slot_; }
    static constexpr std::uint32_t kNoSearchSlot = 0xFFFFFFFFu;
    // One more than the highest slot in use so far.
    static std::uint32_t GetSearchSlotCount();
    // Links and points hold each other: the map drops the links before the points.
    void ClearLinks()
    {
        if (!links_.empty())
            NoteRouteGraphEdit();
        links_.clear();
        targets_.clear();
        targetWords_.clear();
        targetsStale_ = false;
    }

    bool HasNoIncomingLink() const { return noIncoming_; }
    void SetNoIncomingLink(bool value) { noIncoming_ = value; }

private:
    std::int32_t id_;
    std::int32_t level_;
    D3DXVECTOR3 position_;
    std::uint32_t slot_;
    std::vector<RouteLinkBaseRef> links_;
    mutable std::vector<SearchLink> targets_;
    mutable std::vector<std::uint64_t> targetWords_;
    mutable std::size_t firstTargetWord_ = 0;
    mutable bool targetsStale_ = false;
    bool noIncoming_ = true;
};


} // namespace thv
