#pragma once
// The characters of one side view in square cells of the ground plane, so that the thinking's
// distance questions (within a range, the nearest, the farthest) read the cells about the asker
// instead of the whole side. The cells only narrow the walk: the caller still measures every
// member it is handed, so a member is passed over only when its cell's bounds, widened for the
// rounding of a single-precision distance, put it out of the question.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CCharacter;

class CCharacterGrid {
public:
    static constexpr float kCellSize = 4.0f;
    // The farthest question reads blocks of cells first: its answer is seldom near the asker.
    static constexpr std::int32_t kBlockCells = 4;

    struct Cell {
        // The members' positions span low .. high.
        D3DXVECTOR3 low;
        D3DXVECTOR3 high;
        std::int32_t x = 0;
        std::int32_t z = 0;
        // Indices into the side view, ascending.
        std::vector<std::uint32_t> members;
    };

    // Cells of the members as they stand now.
    void Build(const std::vector<CCharacter*>& members);
    // Whether a member stands elsewhere than when the cells were made (bit for bit).
    bool Moved(const std::vector<CCharacter*>& members) const;
    // False when a member stands where cells cannot be counted (not finite, or too far out):
    // the caller walks the whole view then.
    bool IsUsable() const { return usable_; }
    // Whether a position can ask the cells.
    static bool CanAsk(const D3DXVECTOR3& from);

    // The members that may lie within the squared distance of `from`, ascending.
    void CollectWithin(const D3DXVECTOR3& from, float rangeSq, std::vector<std::uint32_t>& out) const;

    // Offers the members that may be the nearest (farthest) to `from`: offer(index) is called for
    // the members of each cell not yet ruled out by best(), which answers whether a member has
    // been kept and its squared distance. Members of one cell come in ascending order; cells in
    // any order, so the caller breaks ties between equal distances by index.
    template <class Offer, class Best>
    void OfferNearest(const D3DXVECTOR3& from, Offer offer, Best best) const;
    template <class Offer, class Best>
    void OfferFarthest(const D3DXVECTOR3& from, Offer offer, Best best) const;

    // The squared distance from `from` to the nearest and the farthest point of the cell's span,
    // widened so that a member's computed distance cannot fall outside it.
    static double LowerBound(const Cell& cell, const D3DXVECTOR3& from);
    static double UpperBound(const Cell& cell, const D3DXVECTOR3& from);

    const std::vector<Cell>& GetCells() const { return cells_; }
    const std::vector<Cell>& GetBlocks() const { return blocks_; }

private:
    const Cell* Find(std::int32_t x, std::int32_t z) const;
    static std::int32_t CellOf(float v);
    static std::int64_t Key(std::int32_t x, std::int32_t z)
    {
        return (static_cast<std::int64_t>(x) << 32) ^ static_cast<std::uint32_t>(z);
    }

    bool usable_ = false;
    std::vector<D3DXVECTOR3> positions_;
    std::vector<Cell> cells_;
    // The same members in blocks of kBlockCells by kBlockCells cells (x and z in blocks).
    std::vector<Cell> blocks_;
    std::unordered_map<std::int64_t, std::uint32_t> index_;
    std::int32_t minX_ = 0, maxX_ = 0, minZ_ = 0, maxZ_ = 0;
};

namespace gridbounds {
// Whether a best kept so far (squared distance `value`) rules out a cell of the bound.
inline bool RulesOutNearer(bool kept, float value, double lower)
{
    return kept && !(value > 3.0e38f) && lower > static_cast<double>(value);
}
inline bool RulesOutFarther(bool kept, float value, double upper)
{
    return kept && !(value > 3.0e38f) && upper < static_cast<double>(value);
}
} // namespace gridbounds

template <class Offer, class Best>
void CCharacterGrid::OfferNearest(const D3DXVECTOR3& from, Offer offer, Best best) const
{
    const auto visit = [&](const Cell& cell) {
        float value = 0.0f;
        const bool kept = best(value);
        if (gridbounds::RulesOutNearer(kept, value, LowerBound(cell, from)))
            return;
        for (std::uint32_t i : cell.members)
            offer(i);
    };
    const std::int32_t fx = CellOf(from.x);
    const std::int32_t fz = CellOf(from.z);
    const std::int64_t reach = std::max<std::int64_t>(
        std::max<std::int64_t>(std::int64_t(fx) - minX_, std::int64_t(maxX_) - fx),
        std::max<std::int64_t>(std::int64_t(fz) - minZ_, std::int64_t(maxZ_) - fz));
    // Rings about the asker's cell, until a ring lies past the best. When the rings have looked
    // up more cells than there are, the rest are read as they are kept (one read twice offers
    // nothing new: its members tie with themselves).
    const std::int64_t budget = 4 * static_cast<std::int64_t>(cells_.size()) + 16;
    std::int64_t looked = 0;
    for (std::int64_t k = 0; k <= reach; ++k) {
        float value = 0.0f;
        const bool kept = best(value);
        const double gap = k > 1 ? double(k - 1) * kCellSize : 0.0;
        if (gridbounds::RulesOutNearer(kept, value, gap * gap * (1.0 - 1e-5) - 1e-30))
            return;
        looked += k == 0 ? 1 : 8 * k;
        if (looked > budget) {
            for (const Cell& cell : cells_)
                visit(cell);
            return;
        }
        const std::int32_t r = static_cast<std::int32_t>(k);
        for (std::int32_t x = fx - r; x <= fx + r; ++x) {
            const bool edge = x == fx - r || x == fx + r;
            for (std::int32_t z = fz - r; z <= fz + r; z += edge || r == 0 ? 1 : 2 * r)
                if (const Cell* cell = Find(x, z))
                    visit(*cell);
        }
    }
}

template <class Offer, class Best>
void CCharacterGrid::OfferFarthest(const D3DXVECTOR3& from, Offer offer, Best best) const
{
    if (blocks_.empty())
        return;
    // The block that may hold the farthest first, then the others it does not rule out.
    std::size_t first = 0;
    double top = -1.0;
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        const double upper = UpperBound(blocks_[i], from);
        if (upper > top) {
            top = upper;
            first = i;
        }
    }
    for (std::uint32_t i : blocks_[first].members)
        offer(i);
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        if (b == first)
            continue;
        float value = 0.0f;
        const bool kept = best(value);
        if (gridbounds::RulesOutFarther(kept, value, UpperBound(blocks_[b], from)))
            continue;
        for (std::uint32_t i : blocks_[b].members)
            offer(i);
    }
}

} // namespace thv
