#pragma once
// The depot window: the current hero's bag on the left, a depot on the right (the hero's own or
// one kept in the player under a name). A click on a bag row stores its item; a click on an empty
// bag slot moves the focus to the depot side, whose confirm takes the depot's item into that slot.
// Scripts choose whether storing and taking are allowed, whether the capacity line shows and a
// level limit above which items stay where they are.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/item/item_list.h"
#include "game/ui/widgets/gui_images.h"
#include "game/ui/widgets/item_rows.h"
#include "game/ui/widgets/list_move_tracker.h"
#include "game/ui/windows/script_window.h"

namespace thv {

class CDepotWindow;
class CHero;

// A depot tab: the item kind and equipment category it shows (255: any) and its word's key.
struct DepotTab {
    std::uint8_t kind;
    std::uint8_t category;
    const char* key;
};
// The depot tabs of a bag tab (its container flag 1, 2, 4, 8 or 0x10); empty for another flag.
const std::vector<DepotTab>& DepotTabsOf(std::uint8_t bagFlag);
// The choice text of the tabs of the bag container named ("item" ... "rgcombo"), or of the five
// bag tabs for "bag": the words joined with "/".
std::string DepotItemName(const std::string& tabName);

// A row of the depot column: with a level limit, rows of items with a level read
// "%-26sLv %3d", grey when above the limit.
class CDepotRow : public CItemSlotRow {
public:
    static constexpr std::uint32_t kAboveLimit = 0x808080;

    CDepotRow(CPlayerBase* player, CDepotWindow* window) : CItemSlotRow(player, ItemRef()), window_(window) {}
    ListItemRef Clone() const override;
    void Refresh() override;
    std::uint32_t GetTextColour() const { return textColour_; }

private:
    CDepotWindow* window_;
    std::uint32_t textColour_ = kWhite;
};

// Presses of confirm on the bag list: a short press clicks the row, moving the cursor while it is
// held drags the row to another slot, 15 frames held is a long press.
class CDepotDragHandler : public CListMoveTracker {
public:
    explicit CDepotDragHandler(CDepotWindow* window) : window_(window) {}
    void OnMovedRelease(CGuiListBase& list, IndexPair result) override;
    void OnShortRelease(CGuiListBase& list) override;

private:
    CDepotWindow* window_;
};

class CDepotWindow : public CScriptWindow {
public:
    static constexpr std::uint8_t kNoLimit = 255;
    static constexpr std::uint32_t kCapacityOver = 0xFF0000;
    static constexpr std::uint32_t kCapacityFull = 0xFFC040;

    // options: "i" storing allowed, "o" taking allowed, "l" the capacity line shown; an empty
    // name is the hero's own depot.
    CDepotWindow(CPlayerBase& player, const std::string& name, const std::string& options, std::uint8_t levelLimit);
    ~CDepotWindow() override;
    static bren::ref_object<CDepotWindow> Create(CPlayerBase& player, const std::string& name,
                                                 const std::string& options, std::uint8_t levelLimit);

    void Update() override;
    void Draw(std::int32_t x, std::int32_t y) override;

    // States.
    void OnMain();
    void OnSlotBoard();

    // The named depot for depot flags, else the current hero's container of the flags.
    CItemListBase& GetContainer(std::uint8_t flags);
    void RefreshBag();
    void RefreshDepot();
    // Keeps the depot side on the tab of the item under the bag cursor.
    void FollowBagCursor(std::int32_t previous);
    bool IsWithinLevel(const ItemRef& item) const;
    // 1 empty slot, 0 stored, -1 above the level limit, -2 storing not allowed.
    std::int32_t StoreItem();
    // 1 taken, 0 nothing to take, -1 above the level limit, -3 taking not allowed.
    std::int32_t TakeItem();
    void ShowRefusal(std::int32_t result);
    void OnBagClick();
    void OnBagCursorMoved(std::int32_t index);
    void OpenSlotBoard();
    void Close();

    bool MayStore() const { return mayStore_; }
    bool MayTake() const { return mayTake_; }
    bool ShowsCapacity() const { return showCapacity_; }
    std::uint8_t GetLevelLimit() const { return levelLimit_; }
    const std::string& GetTitle() const { return title_; }
    const std::string& GetHelpKey() const { return helpKey_; }
    std::int32_t GetCapacity() const { return capacity_; }
    std::uint32_t GetCapacityColour() const { return capacityColour_; }
    std::int32_t GetPage() const { return pager_.GetPage(); }
    CItemListBase* GetNamedDepot() const { return namedDepot_.empty() ? nullptr : namedDepot_.get(); }
    CGuiTickerLabel& GetTicker() { return *ticker_; }
    CGuiSelector& GetBagTabs() { return *bagTabs_; }
    CGuiListView& GetBagList() { return *bagList_; }
    CGuiSelector& GetDepotTabs() { return *depotTabs_; }
    CGuiListView& GetDepotList() { return *depotList_; }
    CGuiLabel& GetCapacityLine() { return *capacityLine_; }
    CGuiPageArrows& GetPageArrows() { return *pageArrows_; }
    const bren::ref_object<CGuiSlotPanel>& GetSlotBoard() const { return slotBoard_; }
    CDepotDragHandler& GetDragHandler() { return dragHandler_; }

    // A row's item level (equipment level or tune level; 0 for other items).
    static std::int32_t ItemLevel(const ItemRef& item);

protected:
    void DrawOverlays() override;

private:
    std::uint8_t BagFlag() const;
    const DepotTab* CurrentDepotTab() const;
    CItemSlotRow* CurrentRow(CGuiListView& list);
    void SetDepotChoices(std::uint8_t bagFlag);
    void FocusBag(bool bag);
    void UpdateCapacityLine();
    // Page Up and Page Down of the keyboard scroll the list by a page in single play.
    void ScrollByPage(CGuiListView& list);
    // OnMain's keys on each side; true when an item was taken from the depot into the bag.
    void HandleBagKeys(std::uint32_t bits, bool single);
    bool HandleDepotKeys(std::uint32_t bits, bool single);
    void OnSlotMoved();

    // The hero the window opened for: its bag and depot stay alive while the lists show them.
    bren::ref_object<CHero> hero_;
    bren::ref_object<CItemListBase> namedDepot_;
    bool mayStore_ = false;
    bool mayTake_ = false;
    bool showCapacity_ = false;
    std::uint8_t levelLimit_ = kNoLimit;
    std::string title_;
    std::string helpKey_;
    CDepotDragHandler dragHandler_;
    bren::ref_object<CGuiTickerLabel> ticker_;
    CDescriptionPager pager_;
    bren::ref_object<CGuiLabel> descriptionBox_;
    bren::ref_object<CGuiSelector> bagTabs_;
    bren::ref_object<CGuiListView> bagList_;
    bren::ref_object<CGuiSelector> depotTabs_;
    bren::ref_object<CGuiListView> depotList_;
    bren::ref_object<CGuiLabel> capacityLine_;
    std::int32_t capacity_ = -1;
    std::uint32_t capacityColour_ = CItemSlotRow::kWhite;
    std::string capacityFormat_;
    bren::ref_object<CGuiPageArrows> pageArrows_;
    bren::ref_object<CGuiSlotPanel> slotBoard_;
    // A store this frame: the page starts again with the arrows hidden.
    bool stored_ = false;
};

} // namespace thv
