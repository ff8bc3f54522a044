#pragma once
// The info pages of mob cores and registered combos, the page of a title over columns of text,
// and the equipment page of a hero.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/item/info_panel.h"

namespace thv {

class CHero;
class CCharacter;

// Mob core, page 1: name, key, HP, IP, rank, shift and the stat and resistance groups.
class CMobCorePanel : public CInfoPanel {
public:
    using CInfoPanel::CInfoPanel;
    void Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha) override;
};

// A title over n columns of entries (mob core, page 2: the core's acts).
class CTextColumnsPanel : public CInfoPanel {
public:
    CTextColumnsPanel(CPlayerBase* player, const std::string& title, const std::vector<std::vector<std::string>>& columns)
        : CInfoPanel(ItemRef(), player), title_(title), columns_(columns)
    {
    }
    void Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha) override;

private:
    std::string title_;
    std::vector<std::vector<std::string>> columns_;
};

// Registered combo, page 1: name, hero, hits and damage over the weapon, ring and job columns.
class CComboPanel : public CInfoPanel {
public:
    CComboPanel(const ItemRef& item, CPlayerBase* player);
    void Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha) override;
    const std::string& GetWeaponColumn() const { return weapon_; }
    const std::string& GetRingColumn() const { return ring_; }
    const std::string& GetJobColumn() const { return job_; }

private:
    std::string weapon_;
    std::string ring_;
    std::string job_;
};

// Registered combo, page 2: the passives, four to a line under the "ps" heading.
class CComboPassivePanel : public CInfoPanel {
public:
    CComboPassivePanel(const ItemRef& item, CPlayerBase* player);
    void Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha) override;
    const std::string& GetText() const { return text_; }

private:
    std::string text_;
};

// Registered combo, page 3: author, date and the comment.
class CComboCommentPanel : public CInfoPanel {
public:
    using CInfoPanel::CInfoPanel;
    void Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha) override;
};

// A page about a hero and the character that stands for it.
class CHeroInfoPanel : public CInfoPanel {
public:
    CHeroInfoPanel(CPlayerBase* player, const bren::ref_object<CHero>& hero,
                   const bren::ref_object<CCharacter>& character)
        : CInfoPanel(ItemRef(), player), hero_(hero), character_(character)
    {
    }

protected:
    // The hero; "null" for a page without one.
    CHero& Hero() const;

    bren::ref_object<CHero> hero_;
    bren::ref_object<CCharacter> character_;
};

// A hero's equipment by part, with the element and mob-type groups of the hero's character.
class CHeroEquipmentPanel : public CHeroInfoPanel {
public:
    using CHeroInfoPanel::CHeroInfoPanel;
    void Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha) override;
};

// A partner hero's job, level, hit points, attack and defence, with the stat and resistance
// groups of its character (the AI editor's first page).
class CPartnerStatsInfoLine : public CHeroInfoPanel {
public:
    using CHeroInfoPanel::CHeroInfoPanel;
    void Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha) override;
};

} // namespace thv
