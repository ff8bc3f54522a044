#pragma once
// The investment window: the player gives tune items from the bag or the depot to the shop. Each
// gift adds points by how the item's level compares with the shop's level; enough points raise
// the shop level up to a cap that scripts set. The shop's progress lives in the global script
// variables "g_ShopLv", "g_ShopExp" and "g_ShopLvCap"; the shopkeeper answers every gift on the
// head-up display's talk portrait.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/scene/typed_value.h"
#include "game/ui/hud/talk.h"
#include "game/ui/widgets/item_rows.h"
#include "game/ui/windows/script_window.h"

namespace thv {

class CHero;

// "%-26sLv %3d" with the item's name and its tune level.
class CInvestRow : public CItemSlotRow {
public:
    using CItemSlotRow::CItemSlotRow;
    ListItemRef Clone() const override;
    void Refresh() override;
};

// The shop variable "g_Shop" + suffix of the current hero's stores, set to the default first
// when it does not hold an int.
bren::CTypedValue& GetShopVariable(CPlayerBase& player, const std::string& suffix, std::int32_t fallback);
// The points a gift of an item of that level gives a shop of that level (both bytes): a table
// of the difference clamped to -7 ... +7.
std::int32_t InvestmentGain(std::uint8_t itemLevel, std::uint8_t shopLevel);

class CInvestWindow : public CScriptWindow {
public:
    // Highest shop level: the points of a gift never raise the shop past it.
    static constexpr std::int32_t kTopLevel = 99;
    static constexpr std::int32_t kMaxPoints = 10000;

    explicit CInvestWindow(CPlayerBase& player);
    ~CInvestWindow() override;
    static bren::ref_object<CInvestWindow> Create(CPlayerBase& player);

    // The first page of the current item inside the description box while the list is active.
    void DrawOverlays() override;

    // States.
    void OnSource();
    void OnItems();

    // Gives the current row's item to the shop.
    void Invest();
    void RefreshList();

    const std::vector<std::int32_t>& GetThresholds() const { return thresholds_; }
    std::vector<std::int32_t>& Thresholds() { return thresholds_; }
    CGuiSelector& GetSource() { return *source_; }
    CGuiListView& GetList() { return *list_; }
    CGuiLabel& GetLevelLabel() { return *levelLabel_; }
    CGuiLabel& GetComment() { return *comment_; }
    CGuiTickerLabel& GetTicker() { return *ticker_; }
    CGuiLabel& GetDescriptionBox() { return *descriptionBox_; }
    const BustActionRef& GetTalkAction() const { return talk_; }

private:
    void ShowSource();
    void EndTalk();
    // The portrait the shopkeeper answers on.
    CTalkPortrait* Portrait();

    // The hero the window opened for: the depot shelf the list may show stays alive with it.
    bren::ref_object<CHero> hero_;
    std::vector<std::int32_t> thresholds_;
    bren::ref_object<CGuiLabel> descriptionBox_;
    bren::ref_object<CGuiLabel> comment_;
    bren::ref_object<CGuiLabel> levelLabel_;
    bren::ref_object<CGuiSelector> source_;
    bren::ref_object<CGuiListView> list_;
    bren::ref_object<CGuiTickerLabel> ticker_;
    BustActionRef talk_;
    CDescriptionPager pager_;
};

} // namespace thv
