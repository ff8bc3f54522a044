#pragma once
// The info pages of normal, important, skill, magic, tune and equipment items.
#include <array>
#include <cstdint>
#include <string>

#include "game/item/info_panel.h"

namespace thv {

class CHero;

// Normal, important, skill and magic items: the name and the description (with the technique's
// values for skills and magic).
class CItemTextPanel : public CInfoPanel {
public:
    using CInfoPanel::CInfoPanel;
    void Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha) override;
};

// Tune items: name, quality, durability and three attribute groups.
class CTuneItemPanel : public CInfoPanel {
public:
    using CInfoPanel::CInfoPanel;
    void Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha) override;
};

// Equipment, page 1: name, category, required level, element, durability and power.
class CEquipmentPanel : public CInfoPanel {
public:
    using CInfoPanel::CInfoPanel;
    void Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha) override;
};

// Equipment, page 2: the differences against what the current hero wears on the same part.
class CEquipmentComparePanel : public CInfoPanel {
public:
    CEquipmentComparePanel(const ItemRef& item, CPlayerBase* player, std::uint8_t part)
        : CInfoPanel(item, player), part_(part)
    {
    }
    void Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha) override;
    std::uint8_t GetPart() const { return part_; }

private:
    std::uint8_t part_;
};

// Equipment, page 3: the refining recipes of the item, capacity and ABP. The recipe rows are
// looked up again only every eleventh draw.
class CRefiningPanel : public CInfoPanel {
public:
    using CInfoPanel::CInfoPanel;
    void Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha) override;

    // Slot 0 the result's name, slots 1 to 5 the materials' names. Copies, not pointers into the
    // tables: a page may outlive a table that is loaded again.
    using RecipeRow = std::array<std::string, 6>;
    const RecipeRow& GetRow(std::size_t i) const { return rows_[i]; }
    bool IsRowAvailable(std::size_t i) const { return available_[i] != 0; }
    std::uint8_t GetRefreshCounter() const { return refresh_; }
    // How often the rows were rebuilt (tests).
    std::uint32_t GetRebuildCount() const { return rebuilds_; }

private:
    void Rebuild();

    std::array<RecipeRow, 2> rows_{};
    std::array<std::uint8_t, 2> available_{};
    std::uint8_t refresh_ = 254;
    std::uint32_t rebuilds_ = 0;
};

// Equipment, page 4: the jobs of the party that may equip the item, in four columns.
class CEquipableJobsPanel : public CInfoPanel {
public:
    CEquipableJobsPanel(const ItemRef& item, CPlayerBase* player);
    void Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha) override;
    const std::array<std::string, 4>& GetColumns() const { return columns_; }

private:
    std::array<std::string, 4> columns_;
};

// Whether the hero may equip the item (job, job level and hero mask); true without a hero.
bool HeroMayEquip(CHero* hero, const CItem& item);

} // namespace thv
