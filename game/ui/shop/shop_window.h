#pragma once
// The shop window: buying from a stock, and selling, repair, combining, takedown, refining and
// buildup on the current hero's items. One window class serves the seven modes; the list shows a
// tab of the stock or of the hero's containers, the slot board the slots of the current equipment,
// the sub list the materials of a slot (combining) or the results of a recipe (refining), and a
// yes/no verification asks before anything changes. Money paid in a buy window on another hero's
// depot is settled with that hero when the window closes.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/item/item.h"
#include "game/item/item_list.h"
#include "game/ui/shop/shop_tabs.h"
#include "game/ui/widgets/gui_images.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/widgets/item_rows.h"
#include "game/ui/windows/script_window.h"

namespace thv {

class CEquipmentItem;
class CHero;

// A label with an item's icon before its text (the icon 3 pixels from the left edge).
class CItemLabel : public CGuiLabel {
public:
    CItemLabel(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // An empty item shows the text alone.
    virtual void Show(const ItemRef& item, const std::string& text);
    void DrawContent() override;
    void ApplyAlpha() override;
    const ItemRef& GetItem() const { return item_; }

protected:
    void DrawIcon(bren::CSprite2D& icon, std::int32_t left);

private:
    ItemRef item_;
    bren::CSprite2D icon_;
};

// Two items with their icons (the second 162 pixels from the left edge).
class CItemPairLabel : public CItemLabel {
public:
    CItemPairLabel(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    void ShowPair(const ItemRef& first, const ItemRef& second, const std::string& text);
    void DrawContent() override;
    void ApplyAlpha() override;
    const ItemRef& GetSecondItem() const { return second_; }

private:
    ItemRef second_;
    bren::CSprite2D secondIcon_;
};

class CShopWindow;

class CShopItemRow : public CItemSlotRow {
public:
    // compared: the equipment a combining material would go into (else empty); board: the slot
    // board whose selected slot a material is tested against (else null).
    CShopItemRow(CShopWindow* window, std::uint8_t mode, const ItemRef& item, const ItemRef& compared,
                 CGuiSlotPanel* board);

    ListItemRef Clone() const override;
    // Drawn at half its alpha while the row would be refused.
    void Draw(std::int32_t x, std::int32_t y, const RECT* clip) override;
    void SetAlpha(std::uint8_t alpha) override;
    // The text: the mode's row format with the item's name and price.
    void Refresh() override;

    // The price in the window's currency (0 in practice mode).
    std::uint32_t GetPrice() const;
    // The reason the row would be refused ("money", "space", ...), or null.
    const char* GetFailure() const;

    std::uint8_t GetMode() const { return mode_; }
    const ItemRef& GetCompared() const { return compared_; }
    std::uint8_t GetDrawnAlpha() const { return drawnAlpha_; }

private:
    CShopWindow* window_;
    std::uint8_t mode_;
    ItemRef compared_;
    CGuiSlotPanel* board_;
    std::uint8_t alpha_ = 255;
    std::uint8_t drawnAlpha_ = 255;
};

class CShopWindow : public CScriptWindow {
public:
    // What a buy window sells: a list, or a hero's depot.
    using StockRef = bren::ref_object<CItemListBase>;

    CShopWindow(CPlayerBase& player, std::uint8_t mode, const ShopTabs& tabs, const StockRef& stock);
    ~CShopWindow() override;

    static bren::ref_object<CShopWindow> Create(CPlayerBase& player, std::uint8_t mode, const ShopTabs& tabs,
                                                const StockRef& stock);

    void Update() override;
    // The money line's text, then the frame's drawing and the verification over everything.
    void Draw(std::int32_t x, std::int32_t y) override;

    // The buy window on a hero's depot: the hero whose money the purchases are.
    void SetDepotHero(std::int32_t heroId) { sellerHero_ = heroId; }
    std::int32_t GetDepotHero() const { return sellerHero_; }

    // States.
    void OnTabs();
    void OnList();
    void OnSlots();
    void OnSubTabs();
    void OnSubList();
    void OnConfirm();

    std::uint8_t GetMode() const { return mode_; }
    bool IsMoneyMode() const { return mode_ <= SHOP_REPAIR; }
    bool IsPracticeMode() const;
    CHero& GetHero() const;
    // The storage bits (bag 0x80, depot 0x40) of the current main tab.
    std::uint8_t SourceFlag() const;
    std::uint32_t GetSpent() const { return spent_; }
    bool IsWarned() const { return warned_; }
    std::int32_t GetPage() const { return pager_.GetPage(); }

    CGuiSelector& GetMainSelector() { return *mainSelector_; }
    CGuiListView& GetMainList() { return *mainList_; }
    CGuiSelector& GetSubSelector() { return *subSelector_; }
    CGuiListView& GetSubList() { return *subList_; }
    CGuiSlotPanel& GetSlotBoard() { return *slotBoard_; }
    CItemLabel& GetMoneyLine() { return *moneyLine_; }
    CItemPairLabel& GetItemLine() { return *itemLine_; }
    CGuiLabel& GetQuestion() { return *question_; }
    CGuiLabel& GetWarning() { return *warning_; }
    CGuiList& GetYesNo() { return *yesNo_; }
    CGuiPageArrows& GetPageArrows() { return *pageArrows_; }
    CGuiTickerLabel& GetTicker() { return *ticker_; }
    CGuiLabel& GetDescriptionBox() { return *descriptionBox_; }
    CGuiPicture& GetDimmer() { return *dimmer_; }
    const CSpriteHolder& GetVerificationSet() const { return verifySet_; }
    const ShopTabs& GetTabs() const { return tabs_; }
    const CShopWindow::StockRef& GetStock() const { return stock_; }

    // Money spent in a buy window on a hero's depot, settled when it closes: the seller hero
    // (by id; none below 0) gets spent minus half of it, the user's paid total grows by the half.
    static void SettleSpending(CPlayerBase& player, std::int32_t sellerHero, std::uint32_t spent);
    // The current row of a list (null when it is empty).
    CShopItemRow* CurrentMainRow();
    CItemSlotRow* CurrentSubRow();

protected:
    void DrawOverlays() override;
    // Settles the money spent with the seller hero.
    void OnClosed() override;

private:
    friend class CShopItemRow;

    ItemListRef BuildItemList(const ShopTab& tab);
    void RefreshList();
    void RefreshDetail();
    void RefreshSubDetail();
    void ShowItemOnBoard(const ItemRef& item);
    void TurnPage(std::uint32_t bits, CItemSlotRow* row);
    void OnSlotMoved();
    void EnterSlots();
    void LeaveSlots();
    void FocusMainSet(bool main);
    void SetMoneyLineItem(const ItemRef& item);
    void UpdateMoneyLine();

    // Transactions.
    void SelectRow();
    void SelectSlot();
    void SelectMaterial();
    void BuildMaterialList();
    void BuildRefiningResults();
    // The verification state with its question (sound 2).
    void AskVerification();
    void ShowVerification();
    void HideVerification();
    void Transact();
    // Transact's steps, one per shop mode; a warning first stops a risky piece of work once.
    void BuyItem(CHero& hero, const ItemRef& item, std::uint32_t price);
    void SellItem(CHero& hero, const ItemRef& item, std::uint32_t price);
    bool WarnBeforeWork(CHero& hero, const CEquipmentItem* equipment);
    void WorkOnItem(CHero& hero, const ItemRef& item, CEquipmentItem* equipment, std::uint32_t price);
    void RepairItem(CHero& hero, CEquipmentItem& equipment, std::uint32_t price);
    std::uint32_t CombineItem(CEquipmentItem& equipment, std::uint32_t price);
    ItemRef RefineItem(CHero& hero, CEquipmentItem& equipment);
    ItemRef BuildUpItem(CHero& hero, CEquipmentItem& equipment, std::uint32_t price);
    void EndTransaction();
    void GoBackFromConfirm();
    void RefuseReason(const char* reason);
    void ApplyEquipmentChange(CEquipmentItem& equipment);
    // A slot item taken out: one use less, into the bag's items or (full, or toDepot) the depot;
    // with no use left it is dropped. Notices as the item goes.
    void ReturnSlotItem(const ItemRef& item, bool toDepot, bool noticeDepot);
    ItemRef TakedownTarget() const;

    std::uint8_t mode_;
    StockRef stock_;
    CDescriptionPager pager_;
    ShopTabs tabs_;
    std::int32_t sellerHero_ = -1;
    std::uint32_t spent_ = 0;
    bool warned_ = false;
    State returnState_ = nullptr;

    bren::ref_object<CGuiLabel> descriptionBox_;
    bren::ref_object<CGuiTickerLabel> ticker_;
    bren::ref_object<CGuiSelector> mainSelector_;
    bren::ref_object<CItemLabel> moneyLine_;
    bren::ref_object<CGuiListView> mainList_;
    CSpriteHolder mainSet_;
    bren::ref_object<CGuiPageArrows> pageArrows_;
    bren::ref_object<CGuiSlotPanel> slotBoard_;
    ShopTabs subTabs_;
    bren::ref_object<CGuiSelector> subSelector_;
    bren::ref_object<CGuiListView> subList_;
    CSpriteHolder subSet_;
    bren::ref_object<CGuiPicture> dimmer_;
    bren::ref_object<CGuiLabel> question_;
    bren::ref_object<CGuiLabel> warning_;
    bren::ref_object<CItemPairLabel> itemLine_;
    bren::ref_object<CGuiList> yesNo_;
    CSpriteHolder verifySet_;
};

} // namespace thv
