/*
 * Groups characters by position into square ground cells, and those into larger blocks, so that
 * distance questions can skip whole groups. Build takes a snapshot and Moved tells whether it is
 * out of date; members are known by their index, so both need the list in the same order.
 * CollectWithin and the header's templates weigh a group's bounds against the distance in question
 * and hand out candidates, not measured answers. Callers must check IsUsable and CanAsk first,
 * because members that cannot be counted are in no cell.
 */
#include "game/world/map/character_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/world/characters/character.h"

namespace thv {

namespace {

// Cells are counted in 32 bits; past this a position walks the view.
constexpr float kFarthestCounted = 1.0e9f;

// A computed squared distance is within a few units in the last place of the true one; the
// bounds are widened far past that.
constexpr double kWiden = 1e-5;
// Covers distances near 0, where a relative margin is too small: a gap of 1e-23 squares to 0 in
// single precision but not in double.
constexpr double kTiny = 1e-30;

double Gap(double v, double low, double high) { return v < low ? low - v : (v > high ? v - high : 0.0); }

double Span(double v, double low, double high) { return std::max(std::fabs(v - low), std::fabs(v - high)); }

} // namespace

bool CCharacterGrid::CanAsk(const D3DXVECTOR3& from)
{
    // NaN fails these comparisons, so it is refused like a position too far out.
    return std::fabs(from.x) < kFarthestCounted && std::fabs(from.y) < kFarthestCounted &&
           std::fabs(from.z) < kFarthestCounted;
}

// Rounding down keeps cells equal in size across zero: -0.5 falls in cell -1 and 0.5 in cell 0,
// where a bare cast would put both in 0.
std::int32_t CCharacterGrid::CellOf(float v) { return static_cast<std::int32_t>(std::floor(v / kCellSize)); }

void CCharacterGrid::Build(const std::vector<CCharacter*>& members)
{
    usable_ = true;
    positions_.clear();
    cells_.clear();
    blocks_.clear();
    index_.clear();
    std::unordered_map<std::int64_t, std::uint32_t> blockIndex;
    positions_.reserve(members.size());
    for (std::uint32_t i = 0; i < members.size(); ++i) {
        const D3DXVECTOR3 p = members[i]->GetPosition();
        // Stored even for a member that gets no cell, so that positions_ matches the list index by
        // index in Moved.
        positions_.push_back(p);
        if (!CanAsk(p)) {
            usable_ = false;
            continue;
        }
        const std::int32_t x = CellOf(p.x);
        const std::int32_t z = CellOf(p.z);
        auto [it, made] = index_.try_emplace(Key(x, z), static_cast<std::uint32_t>(cells_.size()));
        if (made) {
            cells_.push_back(Cell{p, p, x, z, {}});
            if (cells_.size() == 1) {
                minX_ = maxX_ = x;
                minZ_ = maxZ_ = z;
            }
            minX_ = std::min(minX_, x);
            maxX_ = std::max(maxX_, x);
            minZ_ = std::min(minZ_, z);
            maxZ_ = std::max(maxZ_, z);
        }
        const auto join = [&](Cell& cell) {
            cell.low = D3DXVECTOR3(std::min(cell.low.x, p.x), std::min(cell.low.y, p.y), std::min(cell.low.z, p.z));
            cell.high =
                D3DXVECTOR3(std::max(cell.high.x, p.x), std::max(cell.high.y, p.y), std::max(cell.high.z, p.z));
            cell.members.push_back(i);
        };
        join(cells_[it->second]);
        // Division rounded down for negative cells too: -4 to -1 give block -1 and -5 gives -2.
        // Plain division would put -3 to -1 in block 0.
        const std::int32_t bx = x >= 0 ? x / kBlockCells : -((-x - 1) / kBlockCells) - 1;
        const std::int32_t bz = z >= 0 ? z / kBlockCells : -((-z - 1) / kBlockCells) - 1;
        auto [block, fresh] = blockIndex.try_emplace(Key(bx, bz), static_cast<std::uint32_t>(blocks_.size()));
        if (fresh)
            blocks_.push_back(Cell{p, p, bx, bz, {}});
        join(blocks_[block->second]);
    }
}

bool CCharacterGrid::Moved(const std::vector<CCharacter*>& members) const
{
    if (members.size() != positions_.size())
        return true;
    // Comparing bytes lets an unchanged NaN count as still, while a change from 0.0 to -0.0 counts
    // as moved.
    for (std::size_t i = 0; i < members.size(); ++i)
        if (std::memcmp(&members[i]->GetPosition(), &positions_[i], sizeof(D3DXVECTOR3)) != 0)
            return true;
    return false;
}

const CCharacterGrid::Cell* CCharacterGrid::Find(std::int32_t x, std::int32_t z) const
{
    auto it = index_.find(Key(x, z));
    return it == index_.end() ? nullptr : &cells_[it->second];
}

double CCharacterGrid::LowerBound(const Cell& cell, const D3DXVECTOR3& from)
{
    const double dx = Gap(from.x, cell.low.x, cell.high.x);
    const double dy = Gap(from.y, cell.low.y, cell.high.y);
    const double dz = Gap(from.z, cell.low.z, cell.high.z);
    return (dx * dx + dy * dy + dz * dz) * (1.0 - kWiden) - kTiny;
}

double CCharacterGrid::UpperBound(const Cell& cell, const D3DXVECTOR3& from)
{
    const double dx = Span(from.x, cell.low.x, cell.high.x);
    const double dy = Span(from.y, cell.low.y, cell.high.y);
    const double dz = Span(from.z, cell.low.z, cell.high.z);
    return (dx * dx + dy * dy + dz * dz) * (1.0 + kWiden) + kTiny;
}

void CCharacterGrid::CollectWithin(const D3DXVECTOR3& from, float rangeSq, std::vector<std::uint32_t>& out) const
{
    out.clear();
    const auto take = [&](const Cell& cell) {
        if (LowerBound(cell, from) <= static_cast<double>(rangeSq))
            out.insert(out.end(), cell.members.begin(), cell.members.end());
    };
    // The extra cell absorbs the rounding when the window's edges are cast to float.
    const double reach = std::sqrt(std::max(0.0, static_cast<double>(rangeSq))) + kCellSize;
    const double columns = 2.0 * reach / kCellSize + 2.0;
    // Looking up a window pays off only when it is small beside the number of cells. For a range
    // of 10, reach is 14 and columns 9, so 81 lookups need at least 17 cells; with fewer, all are
    // walked. NaN, infinite and FLT_MAX ranges are walked too, before any cast could overflow.
    if (!(rangeSq <= 3.0e38f) || columns * columns > 4.0 * static_cast<double>(cells_.size()) + 16.0) {
        for (const Cell& cell : cells_)
            take(cell);
    } else {
        const std::int32_t x0 = CellOf(static_cast<float>(from.x - reach));
        const std::int32_t x1 = CellOf(static_cast<float>(from.x + reach));
        const std::int32_t z0 = CellOf(static_cast<float>(from.z - reach));
        const std::int32_t z1 = CellOf(static_cast<float>(from.z + reach));
        for (std::int32_t x = std::max(x0, minX_); x <= std::min(x1, maxX_); ++x)
            for (std::int32_t z = std::max(z0, minZ_); z <= std::min(z1, maxZ_); ++z)
                if (const Cell* cell = Find(x, z))
                    take(*cell);
    }
    // Cells come in no useful order; sorting restores that of the side view. A member sits in one
    // cell, so there are no duplicates.
    std::sort(out.begin(), out.end());
}

} // namespace thv
