// The scene's passes over pairs of objects: hits against characters and breakables, root
// motion, and the horizontal push-apart of the characters' push spheres.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "game/data/enumerations.h"
#include "game/world/characters/character.h"
#include "game/world/geography/geography_set.h"
#include "game/world/map/scene.h"
#include "game/world/visual/visual.h"

namespace thv {

namespace {

constexpr float kCoincident = 1.1920929e-7f;

// The characters of a registry in ascending id, held for the pass (a settle step may run
// scripts that change the registry).
std::vector<bren::ref_object<CActor>> HeldCharacters(const std::map<std::uint32_t, ActorRef>& registry)
{
    std::vector<ActorRef> out;
    out.reserve(registry.size());
    for (const auto& [id, actor] : registry)
        if (dynamic_cast<CCharacter*>(actor.get()))
            out.push_back(actor);
    return out;
}

CCharacter& AsCharacter(const ActorRef& actor) { return static_cast<CCharacter&>(*actor); }

// While the live hits are offered nothing moves, so each handler places its hit volumes once;
// the pass ends even when an offer throws, so no later offer reads old places.
class HitPass {
public:
    explicit HitPass(const std::vector<ActorRef>& held) : held_(held)
    {
        for (const ActorRef& actor : held_)
            AsCharacter(actor).GetDamageHandler().BeginHitPass();
    }
    ~HitPass()
    {
        for (const ActorRef& actor : held_)
            AsCharacter(actor).GetDamageHandler().EndHitPass();
    }
    HitPass(const HitPass&) = delete;
    HitPass& operator=(const HitPass&) = delete;

private:
    const std::vector<ActorRef>& held_;
};

} // namespace

// The pass's own types, in a named namespace: the scene keeps arrays of them (CScene::PushScratch).
// Its functions are file-local.
namespace push_apart {

// A character's pending move and what its feet are summed from, held by the pass while it pushes:
// the pass's moves add up here, in the order they are made, and reach the character at the end.
struct PushMover {
    D3DXVECTOR3 move{0, 0, 0};
    D3DXVECTOR3 position{0, 0, 0};
    float height = 0.0f;
    bool moved = false;
};

// A push sphere as the pair tests read it. The centre of one at the feet is the feet base plus its
// offset; that of one on a node of the visual is the pending move plus the node's place of it,
// which the pass does not change (it moves no node), so both are summed exactly as the sphere
// itself would sum them.
struct PushSphere {
    D3DXVECTOR3 offset{0, 0, 0};
    float radius = 0.0f;
    bool atFeet = true;
};

// Everything the pair loop reads and writes of a character, in one cache line: the feet base and
// move follow every push; the rest stays as read (nothing in the pass changes a visual, a node,
// its scale or a push weight).
struct Body {
    D3DXVECTOR3 base{0, 0, 0};
    float reach = 0.0f;
    std::uint32_t firstSphere = 0, sphereCount = 0;
    // Which entry's mover holds this character's move.
    std::uint32_t mover = 0;
    std::uint8_t weight = 0;
    bool passThrough = false;
    PushMover own;
};
static_assert(sizeof(Body) <= 64, "a body fits a cache line's worth");

// Which characters' push spheres could touch: the feet of the pushable ones in square cells on
// the ground plane, each cell wider than any two ground reaches together, so a pair in cells that
// are not neighbours is always too far apart sideways. Characters whose reach the feet do not bound (or whose
// feet are far off or not numbers) meet every other one. The cells follow the moves the pass
// makes. Kept by the scene and reset each pass, so its arrays are not allocated again.
class PushGrid {
public:
    void Reset(const std::vector<float>& reach, const std::vector<bool>& pushable)
    {
        reach_ = &reach;
        pushable_ = &pushable;
        float widest = 0.0f;
        for (std::size_t i = 0; i < reach.size(); ++i)
            if (pushable[i] && reach[i] <= kFarReach)
                widest = std::max(widest, reach[i]);
        cell_ = std::max(double(widest) * 2.02, 1e-3);
        slots_.assign(reach.size(), Slot{});
        wide_.clear();
        next_.assign(reach.size(), kNone);
        prev_.assign(reach.size(), kNone);
        // Room for every character in a cell of its own before the table grows (a crowd shares
        // cells); the table is cleared each pass, so a smaller one is fewer lines to write.
        cells_.assign(std::bit_ceil(std::max<std::size_t>(16, reach.size() * 2)), CellEntry{});
        usedCells_ = 0;
    }

    // Puts the character where its feet now are.
    void Place(std::size_t i, const D3DXVECTOR3& feet)
    {
        if (!(*pushable_)[i])
            return;
        Slot next;
        const double x = std::floor(double(feet.x) / cell_), z = std::floor(double(feet.z) / cell_);
        next.wide = (*reach_)[i] > kFarReach || !(std::fabs(x) < kFarCell) || !(std::fabs(z) < kFarCell);
        if (!next.wide) {
            next.x = std::int32_t(x);
            next.z = std::int32_t(z);
        }
        Slot& slot = slots_[i];
        if (slot.placed && slot.wide == next.wide && slot.x == next.x && slot.z == next.z)
            return;
        if (slot.placed)
            Erase(slot, i);
        next.placed = true;
        slot = next;
        Insert(slot, i);
    }

    bool Wide(std::size_t i) const { return slots_[i].wide; }
    // The cell the character is in, for noticing that it moved to another.
    std::pair<std::int64_t, std::int64_t> Cell(std::size_t i) const { return {slots_[i].x, slots_[i].z}; }

    // The pushable characters that could touch the character, in ascending order.
    void Near(std::size_t i, std::vector<std::size_t>& out) const
    {
        out.clear();
        const Slot& slot = slots_[i];
        if (slot.wide) {
            for (std::size_t j = 0; j < slots_.size(); ++j)
                if ((*pushable_)[j])
                    out.push_back(j);
            return;
        }
        out.insert(out.end(), wide_.begin(), wide_.end());
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dz = -1; dz <= 1; ++dz)
                if (const CellEntry* cell = Find(Key(slot.x + dx, slot.z + dz)))
                    for (std::uint32_t j = cell->head; j != kNone; j = next_[j])
                        out.push_back(j);
        std::sort(out.begin(), out.end());
    }

private:
    // Reaches and places beyond these meet every character (their sums and squares stay finite,
    // and a cell and its neighbours fit the key and a slot's 32-bit coordinates).
    static constexpr float kFarReach = 1e6f;
    static constexpr double kFarCell = 1e9;
    // Indices are 32 bits, as the pass's are: at 16 bytes a cell entry, the table and the links
    // take fewer cache lines in a large crowd.
    static constexpr std::uint32_t kNone = UINT32_MAX;

    struct Slot {
        std::int32_t x = 0, z = 0;
        bool placed = false, wide = false;
    };
    // A cell in use: the first of its characters, the others linked through next_ and prev_.
    // The cells sit in one open-addressed table, so a pass allocates nothing at any crowd size
    // once the table has grown to it (a map of lists cost an allocation per cell and per list,
    // every frame).
    struct CellEntry {
        std::uint64_t key = 0;
        std::uint32_t head = kNone;
        bool used = false;
    };
    // The two coordinates side by side: a key that mixed them could give two neighbours of one
    // cell the same key, and that cell's walk would list their characters twice.
    static std::uint64_t Key(std::int64_t x, std::int64_t z)
    {
        return std::uint64_t(std::uint32_t(std::int32_t(x))) << 32 | std::uint32_t(std::int32_t(z));
    }
    std::size_t Home(std::uint64_t key) const
    {
        key ^= key >> 31;
        key *= 0xBF58476D1CE4E5B9ull;
        key ^= key >> 29;
        return std::size_t(key) & (cells_.size() - 1);
    }
    const CellEntry* Find(std::uint64_t key) const
    {
        for (std::size_t at = Home(key);; at = (at + 1) & (cells_.size() - 1)) {
            const CellEntry& cell = cells_[at];
            if (!cell.used)
                return nullptr;
            if (cell.key == key)
                return &cell;
        }
    }
    CellEntry& FindOrAdd(std::uint64_t key)
    {
        if ((usedCells_ + 1) * 2 > cells_.size())
            Grow();
        for (std::size_t at = Home(key);; at = (at + 1) & (cells_.size() - 1)) {
            CellEntry& cell = cells_[at];
            if (cell.used && cell.key == key)
                return cell;
            if (!cell.used) {
                cell.used = true;
                cell.key = key;
                ++usedCells_;
                return cell;
            }
        }
    }
    void Grow()
    {
        std::vector<CellEntry> old(cells_.size() * 2);
        old.swap(cells_);
        for (const CellEntry& cell : old)
            if (cell.used)
                for (std::size_t at = Home(cell.key);; at = (at + 1) & (cells_.size() - 1))
                    if (!cells_[at].used) {
                        cells_[at] = cell;
                        break;
                    }
    }
    void Insert(const Slot& slot, std::size_t i)
    {
        if (slot.wide) {
            wide_.insert(std::lower_bound(wide_.begin(), wide_.end(), i), i);
            return;
        }
        CellEntry& cell = FindOrAdd(Key(slot.x, slot.z));
        next_[i] = cell.head;
        prev_[i] = kNone;
        if (cell.head != kNone)
            prev_[cell.head] = std::uint32_t(i);
        cell.head = std::uint32_t(i);
    }
    void Erase(const Slot& slot, std::size_t i)
    {
        if (slot.wide) {
            wide_.erase(std::lower_bound(wide_.begin(), wide_.end(), i));
            return;
        }
        if (prev_[i] != kNone)
            next_[prev_[i]] = next_[i];
        else
            FindOrAdd(Key(slot.x, slot.z)).head = next_[i];
        if (next_[i] != kNone)
            prev_[next_[i]] = prev_[i];
    }

    const std::vector<float>* reach_ = nullptr;
    const std::vector<bool>* pushable_ = nullptr;
    double cell_ = 1.0;
    std::vector<Slot> slots_;
    std::vector<std::size_t> wide_;
    std::vector<std::uint32_t> next_, prev_;
    std::vector<CellEntry> cells_;
    std::size_t usedCells_ = 0;
};

namespace {

// The centre a foot push sphere without offset has now (the pending move included as the
// spheres read it), from the feet base.
D3DXVECTOR3 PushBase(const D3DXVECTOR3& feetBase) { return feetBase + D3DXVECTOR3(0, 0, 0); }

// Where the spheres at the feet hang from now: the pending move and the feet (the move record's
// position and move, lowered by its radius), summed as a sphere sums them before its offset.
D3DXVECTOR3 PushFeetBase(const PushMover& mover)
{
    D3DXVECTOR3 feet = mover.position + mover.move;
    feet.y -= mover.height;
    return mover.move + feet;
}

D3DXVECTOR3 PushSphereCentre(const PushSphere& sphere, const D3DXVECTOR3& feetBase, const PushMover& mover)
{
    return sphere.atFeet ? feetBase + sphere.offset : mover.move + sphere.offset;
}

// For each entry of the list, the first entry of the same character: its own index unless the
// character is listed twice (its id renewed while in the scene), whose moves add up in one place.
void FirstListings(const std::vector<CCharacter*>& characters, std::vector<std::uint32_t>& table,
                   std::vector<std::uint32_t>& first)
{
    first.resize(characters.size());
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(16, characters.size() * 2));
    table.assign(size, UINT32_MAX);
    for (std::uint32_t i = 0; i < characters.size(); ++i) {
        std::uint64_t key = std::uint64_t(reinterpret_cast<std::uintptr_t>(characters[i]));
        key ^= key >> 31;
        key *= 0xBF58476D1CE4E5B9ull;
        key ^= key >> 29;
        for (std::size_t at = std::size_t(key) & (size - 1);; at = (at + 1) & (size - 1)) {
            if (table[at] == UINT32_MAX) {
                table[at] = i;
                first[i] = i;
                break;
            }
            if (characters[table[at]] == characters[i]) {
                first[i] = table[at];
                break;
            }
        }
    }
}

// How far a character's spheres reach from the feet sphere's centre (a sphere of parent -2
// without offset): in space, and on the ground plane, where a sphere's height does not count (a
// sphere above the feet pushes no farther sideways). Infinite when a sphere hangs on a node of the
// visual, whose place the feet do not bound.
void SphereReach(const std::vector<CSphere>& own, float scale, float& space, float& flat)
{
    space = flat = 0.0f;
    for (const CSphere& sphere : own) {
        if (sphere.GetParent() != -2) {
            space = flat = FLT_MAX;
            break;
        }
        const D3DXVECTOR3& p = sphere.pos;
        const float r = sphere.radius * scale;
        space = std::max(space, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) + r);
        flat = std::max(flat, std::sqrt(p.x * p.x + p.z * p.z) + r);
    }
}

// The body, ground reach and spheres of one pushable character, read once.
void ReadBody(CCharacter& character, const std::vector<CSphere>& own, std::uint8_t weight, std::uint32_t mover,
              Body& body, CMotionState*& state, std::vector<float>& ground, std::vector<PushSphere>& spheres)
{
    // A sphere's radius is its own times the x scale of the visual (what CSphere::GetRadius
    // gives with the character as owner), the scale read once for all the spheres.
    const float scale = character.GetVisualScale().x;
    float space = 0.0f, flat = 0.0f;
    SphereReach(own, scale, space, flat);
    body.reach = space;
    ground.push_back(flat);
    body.mover = mover;
    CMotionState& motion = character.GetMotionState(true);
    state = &motion;
    body.own.move = motion.movement;
    body.own.position = motion.position;
    body.own.height = motion.radius;
    body.base = PushFeetBase(body.own);
    body.firstSphere = std::uint32_t(spheres.size());
    for (const CSphere& sphere : own) {
        PushSphere& placed = spheres.emplace_back();
        placed.radius = sphere.radius * scale;
        placed.atFeet = sphere.GetParent() == -2;
        placed.offset = sphere.pos;
        if (!placed.atFeet)
            if (bren::CTransformNode* node = character.GetNode(sphere.GetParent()))
                node->TransformVector(&placed.offset, sphere.pos, true);
    }
    body.sphereCount = std::uint32_t(spheres.size()) - body.firstSphere;
    body.weight = weight;
    body.passThrough = character.GetPushPassThrough();
}

// Whether any sphere of the pair can touch the other's: their reaches in space and sideways.
bool MayTouch(const Body& bodyA, const Body& bodyB, const D3DXVECTOR3& baseA, const D3DXVECTOR3& baseB, float groundA,
              float groundB)
{
    const float within = bodyA.reach + bodyB.reach;
    if (!(within < FLT_MAX))
        return true;
    const D3DXVECTOR3 apart = PushBase(baseA) - PushBase(baseB);
    const float flat = apart.x * apart.x + apart.z * apart.z;
    const float sideways = groundA + groundB;
    return !(flat + apart.y * apart.y > within * within || flat > sideways * sideways);
}

// A's spheres push B's, one A sphere at a time: B takes its share at once (its base follows), and
// A's share of the pushes of its last sphere is handed back.
D3DXVECTOR3 PushSpheres(CCharacter& a, const Body& bodyA, const Body& bodyB, const PushSphere* spheres,
                        const D3DXVECTOR3& baseA, const PushMover& moverA, D3DXVECTOR3& baseB, PushMover& moverB)
{
    const float w = PushShareFactor(bodyA.weight, bodyB.weight);
    const PushSphere* spheresA = spheres + bodyA.firstSphere;
    const PushSphere* spheresB = spheres + bodyB.firstSphere;
    D3DXVECTOR3 origin(0, 0, 0);
    D3DXVECTOR3 cur(0, 0, 0);
    for (std::uint32_t ka = 0; ka < bodyA.sphereCount; ++ka) {
        const PushSphere& sa = spheresA[ka];
        const float rA = sa.radius;
        origin = PushSphereCentre(sa, baseA, moverA);
        cur = origin;
        for (std::uint32_t kb = 0; kb < bodyB.sphereCount; ++kb) {
            const PushSphere& sb = spheresB[kb];
            const float rB = sb.radius;
            const D3DXVECTOR3 pB = PushSphereCentre(sb, baseB, moverB);
            const D3DXVECTOR3 d = cur - pB;
            const float reach = rA + rB;
            const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
            if (squared > reach * reach)
                continue;
            const float dist = std::sqrt(squared);
            D3DXVECTOR3 n;
            if (dist < kCoincident) {
                // No direction between the centres: A backs off the whole reach.
                n = -a.GetDirection();
            } else {
                n = d / dist;
            }
            const float overlap = reach - dist;
            const D3DXVECTOR3 push(overlap * n.x, 0.0f, overlap * n.z);
            cur += w * push;
            moverB.move += -(1.0f - w) * push;
            moverB.moved = true;
            baseB = PushFeetBase(moverB);
        }
    }
    return cur - origin;
}

// Every pair in the order of the full pass, each push moving what the next one reads; the grid
// follows the moves.
void PushPairs(const std::vector<CCharacter*>& characters, std::vector<Body>& bodies, const std::vector<float>& ground,
               const std::vector<bool>& pushable, const std::vector<PushSphere>& spheres, PushGrid& grid,
               std::vector<std::size_t>& near)
{
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (!pushable[i])
            continue;
        Body& bodyA = bodies[i];
        PushMover& moverA = bodies[bodyA.mover].own;
        D3DXVECTOR3 baseA = bodyA.base;
        grid.Near(i, near);
        for (std::size_t at = 0; at < near.size(); ++at) {
            const std::size_t j = near[at];
            if (j == i || characters[j] == characters[i])
                continue;
            Body& bodyB = bodies[j];
            if (bodyA.passThrough && bodyB.passThrough)
                continue;
            D3DXVECTOR3 baseB = bodyB.base;
            if (!MayTouch(bodyA, bodyB, baseA, baseB, ground[i], ground[j]))
                continue;
            PushMover& moverB = bodies[bodyB.mover].own;
            moverA.move += PushSpheres(*characters[i], bodyA, bodyB, spheres.data(), baseA, moverA, baseB, moverB);
            moverA.moved = true;
            baseA = PushFeetBase(moverA);
            bodyA.base = baseA;
            bodyB.base = baseB;
            grid.Place(j, PushBase(baseB));
            const bool wasWide = grid.Wide(i);
            const auto cell = grid.Cell(i);
            grid.Place(i, PushBase(baseA));
            if (grid.Wide(i) != wasWide || grid.Cell(i) != cell) {
                // A moved to another cell: its neighbours after B are those of the new one.
                grid.Near(i, near);
                at = std::size_t(std::upper_bound(near.begin(), near.end(), j) - near.begin()) - 1;
            }
        }
    }
}

} // namespace

} // namespace push_apart

struct CScene::PushScratch {
    std::vector<float> ground;
    std::vector<bool> pushable;
    std::vector<push_apart::Body> bodies;
    // The motion states the moves are handed to at the end, beside the bodies: the pair loop
    // does not read them.
    std::vector<CMotionState*> states;
    std::vector<push_apart::PushSphere> spheres;
    std::vector<std::uint32_t> first, firstTable;
    std::vector<std::size_t> near;
    push_apart::PushGrid grid;
};

void CScene::PushScratchDeleter::operator()(PushScratch* scratch) const { delete scratch; }


// The characters of a hit pass on a ground grid of their hit volumes' bounds, so that a hit is
// offered only to those whose bound its reach box meets (and to those without a bound); a
// character it cannot reach would turn it down without a trace, so every handler queues the
// same hits in the same order as when all are offered.
struct CScene::HitScratch {
    std::vector<float> boxes; // low x, low z, high x, high z a character
    std::vector<bool> inGrid;
    std::vector<std::uint32_t> unbounded;
    std::vector<std::uint32_t> cellFirst, cellMembers, cellFill;
    std::vector<std::uint32_t> stamp;
    std::vector<std::uint32_t> offered;
    std::uint32_t pass = 0;
    float minX = 0, minZ = 0, cell = 1;
    std::int64_t columns = 0, rows = 0;

    // Fewer characters than this are all offered every hit: the grid would cost more.
    static constexpr std::size_t kSmallCrowd = 12;
    static constexpr std::int64_t kMaxCells = 4096;

    void Build(const std::vector<ActorRef>& characters);
    // The column (or row) of a ground coordinate, held to the grid.
    std::int64_t CellOf(float v, float from, std::int64_t count) const
    {
        return std::clamp<std::int64_t>(std::int64_t(std::floor((v - from) / cell)), 0, count - 1);
    }
    // The characters (ascending list indices) whose bound the box meets, and the unbounded.
    const std::vector<std::uint32_t>& Near(const float low[2], const float high[2]);
};

void CScene::HitScratchDeleter::operator()(HitScratch* scratch) const { delete scratch; }

void CScene::HitScratch::Build(const std::vector<ActorRef>& characters)
{
    const std::size_t count = characters.size();
    boxes.assign(count * 4, 0.0f);
    unbounded.clear();
    stamp.assign(count, 0);
    pass = 0;
    float lowX = FLT_MAX, lowZ = FLT_MAX, highX = -FLT_MAX, highZ = -FLT_MAX;
    inGrid.assign(count, false);
    for (std::uint32_t i = 0; i < count; ++i) {
        CDamageHandler& handler = AsCharacter(characters[i]).GetDamageHandler();
        if (!handler.TurnsDownUnreachedHits()) {
            unbounded.push_back(i);
            continue;
        }
        const CPlacedHitVolumes* places = handler.PlaceHitVolumes();
        if (!places || places->Size() == 0)
            continue; // no visual or no volumes: it turns every hit down
        if (!places->HasBound()) {
            unbounded.push_back(i);
            continue;
        }
        const double* c = places->BoundCentre();
        const double r = places->BoundRadius();
        const double box[4] = {c[0] - r, c[2] - r, c[0] + r, c[2] + r};
        if (!std::isfinite(box[0]) || !std::isfinite(box[1]) || !std::isfinite(box[2]) || !std::isfinite(box[3]) ||
            std::fabs(box[0]) > 1e7 || std::fabs(box[1]) > 1e7 || std::fabs(box[2]) > 1e7 || std::fabs(box[3]) > 1e7) {
            unbounded.push_back(i);
            continue;
        }
        for (int k = 0; k < 4; ++k)
            boxes[i * 4 + k] = float(box[k]);
        // Rounded outwards to float.
        boxes[i * 4 + 0] = std::nextafter(boxes[i * 4 + 0], -FLT_MAX);
        boxes[i * 4 + 1] = std::nextafter(boxes[i * 4 + 1], -FLT_MAX);
        boxes[i * 4 + 2] = std::nextafter(boxes[i * 4 + 2], FLT_MAX);
        boxes[i * 4 + 3] = std::nextafter(boxes[i * 4 + 3], FLT_MAX);
        inGrid[i] = true;
        lowX = std::min(lowX, boxes[i * 4 + 0]);
        lowZ = std::min(lowZ, boxes[i * 4 + 1]);
        highX = std::max(highX, boxes[i * 4 + 2]);
        highZ = std::max(highZ, boxes[i * 4 + 3]);
    }
    columns = rows = 0;
    cellFirst.assign(1, 0);
    cellMembers.clear();
    if (lowX > highX)
        return;
    minX = lowX;
    minZ = lowZ;
    cell = 4.0f;
    const auto spanOf = [this](float low, float high) { return std::int64_t((high - low) / cell) + 1; };
    while (spanOf(lowX, highX) * spanOf(lowZ, highZ) > kMaxCells)
        cell *= 2.0f;
    columns = spanOf(lowX, highX);
    rows = spanOf(lowZ, highZ);
    const std::size_t cells = std::size_t(columns * rows);
    // Each grid character's cells, once to count them and once to fill them in.
    const auto eachCell = [&](auto&& take) {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!inGrid[i])
                continue;
            const float* box = &boxes[i * 4];
            const std::int64_t c0 = CellOf(box[0], minX, columns), c1 = CellOf(box[2], minX, columns);
            const std::int64_t r0 = CellOf(box[1], minZ, rows), r1 = CellOf(box[3], minZ, rows);
            for (std::int64_t r = r0; r <= r1; ++r)
                for (std::int64_t c = c0; c <= c1; ++c)
                    take(std::size_t(r * columns + c), i);
        }
    };
    cellFirst.assign(cells + 1, 0);
    eachCell([&](std::size_t k, std::uint32_t) { ++cellFirst[k + 1]; });
    for (std::size_t k = 0; k < cells; ++k)
        cellFirst[k + 1] += cellFirst[k];
    cellMembers.assign(cellFirst[cells], 0);
    cellFill.assign(cellFirst.begin(), cellFirst.end() - 1);
    eachCell([&](std::size_t k, std::uint32_t i) { cellMembers[cellFill[k]++] = i; });
}

const std::vector<std::uint32_t>& CScene::HitScratch::Near(const float low[2], const float high[2])
{
    offered.assign(unbounded.begin(), unbounded.end());
    if (++pass == 0) {
        std::fill(stamp.begin(), stamp.end(), 0);
        pass = 1;
    }
    if (columns > 0 && high[0] >= minX && high[1] >= minZ && low[0] <= minX + float(columns) * cell &&
        low[1] <= minZ + float(rows) * cell) {
        const std::int64_t c0 = CellOf(low[0], minX, columns), c1 = CellOf(high[0], minX, columns);
        const std::int64_t r0 = CellOf(low[1], minZ, rows), r1 = CellOf(high[1], minZ, rows);
        for (std::int64_t r = r0; r <= r1; ++r)
            for (std::int64_t c = c0; c <= c1; ++c) {
                const std::size_t k = std::size_t(r * columns + c);
                for (std::uint32_t m = cellFirst[k]; m < cellFirst[k + 1]; ++m) {
                    const std::uint32_t i = cellMembers[m];
                    if (stamp[i] == pass)
                        continue;
                    stamp[i] = pass;
                    const float* box = &boxes[i * 4];
                    if (box[2] < low[0] || box[0] > high[0] || box[3] < low[1] || box[1] > high[1])
                        continue;
                    offered.push_back(i);
                }
            }
    }
    std::sort(offered.begin(), offered.end());
    return offered;
}

void CScene::ResolveHits()
{
    if (GetMapType() != 1) {
        for (const HitRef& hit : hits_)
            hit->Finish();
        hits_.clear();
        return;
    }
    const std::vector<ActorRef> characters = HeldCharacters(entities_);
    {
        const HitPass pass(characters);
        HitScratch* grid = nullptr;
        if (characters.size() >= HitScratch::kSmallCrowd) {
            if (!hitScratch_)
                hitScratch_.reset(new HitScratch());
            grid = hitScratch_.get();
            grid->Build(characters);
        }
        for (auto it = hits_.begin(); it != hits_.end();) {
            HitRef hit = *it;
            if (!hit->Step()) {
                it = hits_.erase(it);
                continue;
            }
            float low[2], high[2];
            if (grid && hit->shape && hit->shape->ReachBox(hit->GetRadius(), low, high)) {
                for (const std::uint32_t i : grid->Near(low, high))
                    AsCharacter(characters[i]).GetDamageHandler().QueueHit(hit);
            } else {
                for (const ActorRef& character : characters)
                    AsCharacter(character).GetDamageHandler().QueueHit(hit);
            }
            ++it;
        }
    }
    for (const ActorRef& character : characters)
        AsCharacter(character).GetDamageHandler().ProcessHits();
    for (const ActorRef& character : characters)
        AsCharacter(character).GetDamageHandler().ProcessLandedHits();

    const std::vector<ActorRef> breakables = HeldCharacters(breakables_);
    const std::vector<HitRef> live = hits_;
    {
        const HitPass pass(breakables);
        for (const HitRef& hit : live)
            for (const ActorRef& breakable : breakables)
                AsCharacter(breakable).GetDamageHandler().QueueHit(hit);
    }
    for (const ActorRef& breakable : breakables)
        AsCharacter(breakable).GetDamageHandler().ProcessHits();
    for (const ActorRef& breakable : breakables)
        AsCharacter(breakable).GetDamageHandler().ProcessLandedHits();
}

void CScene::ApplyRootMotion()
{
    // The animation step itself is the characters' own frame step; this pass moves them by what
    // it produced, turned by the node's orientation.
    for (const auto& [id, entity] : entities_) {
        const VisualRef& visual = entity->GetVisual();
        if (!visual)
            continue;
        const D3DXVECTOR3 motion = visual->GetRootMotion();
        if (motion.x != 0.0f || motion.y != 0.0f || motion.z != 0.0f)
            entity->AddLocalMove(motion);
    }
}

void CScene::PushApart()
{
    using namespace push_apart;
    // The scene's own list of its characters, in id order, read in place: the pass runs no
    // script and removes nobody, so the list stays as it is and no character needs a reference
    // (taking one wrote to every character each frame).
    const std::vector<CCharacter*>& characters = CharacterView();
    if (!pushScratch_)
        pushScratch_.reset(new PushScratch());
    PushScratch& scratch = *pushScratch_;
    // Pairs too far apart for any of their spheres to touch are passed over: they would move
    // nothing. The grid finds the others without visiting every pair; the pairs are still taken
    // in the order of the full pass, as each push moves the characters the next one reads.
    std::vector<float>& ground = scratch.ground;
    std::vector<bool>& pushable = scratch.pushable;
    // Everything the pair loop reads and writes, side by side in the pass's own arrays: each
    // character is read once before the loop and written once after it. Reading the characters,
    // their visuals and spheres pair by pair cost cache misses on every pair in a crowd larger
    // than a core's cache.
    std::vector<Body>& bodies = scratch.bodies;
    std::vector<CMotionState*>& states = scratch.states;
    std::vector<PushSphere>& spheres = scratch.spheres;
    bodies.assign(characters.size(), Body{});
    states.assign(characters.size(), nullptr);
    ground.clear();
    pushable.clear();
    spheres.clear();
    FirstListings(characters, scratch.firstTable, scratch.first);
    for (std::size_t i = 0; i < characters.size(); ++i) {
        CCharacter& character = *characters[i];
        // A character takes part with a push weight and push spheres. Each is read once here:
        // the character, its visual and the spheres are cache lines of their own, and in a large
        // crowd they do not stay in a core's cache from one frame to the next.
        const std::uint8_t weight = character.GetPushWeight();
        std::vector<CSphere>* own = nullptr;
        if (weight != 0)
            if (const VisualRef& visual = character.GetVisual())
                own = &visual->GetPushSpheres();
        pushable.push_back(own && !own->empty());
        if (!pushable.back()) {
            ground.push_back(0.0f);
            continue;
        }
        ReadBody(character, *own, weight, scratch.first[i], bodies[i], states[i], ground, spheres);
    }
    PushGrid& grid = scratch.grid;
    grid.Reset(ground, pushable);
    for (std::size_t i = 0; i < characters.size(); ++i)
        grid.Place(i, PushBase(bodies[i].base));
    PushPairs(characters, bodies, ground, pushable, spheres, grid, scratch.near);
    // The moves as they were added up, push by push, handed over once.
    for (std::size_t i = 0; i < bodies.size(); ++i)
        if (bodies[i].own.moved)
            states[i]->movement = bodies[i].own.move;
}


void CScene::CollideEntities()
{
    // Held for the pass: a late step may run scripts that change the registry.
    std::vector<ActorRef> held;
    held.reserve(entities_.size());
    for (const auto& [id, entity] : entities_)
        held.push_back(entity);
    // The visuals hang below their entities' nodes and so follow them; what remains is the map.
    if (HasGeography())
        for (const ActorRef& entity : held) {
            if (const bren::ref_object<CMotionPhysics>& physics = entity->GetPhysics(); !physics.empty())
                physics->SetLastMove(entity->GetMotionState(true).movement);
            GetGeography().MoveMover(*entity);
        }
    for (const ActorRef& entity : held)
        entity->LateStep(*this);
}

void CScene::NotifyEntities()
{
    std::vector<ActorRef> held;
    for (const auto& [id, entity] : entities_)
        held.push_back(entity);
    for (const ActorRef& entity : held)
        entity->OnSceneNotice(*this);
}

} // namespace thv
