/*
 * Moves items between the hero's bag and a depot through two lists side by side. In the main state
 * OnMain reads the commands, hands them to the side with the focus, then compares tab, cursor and
 * item with the values saved beforehand to pick the refresh, the sound and the description page.
 * The active flag of bagList_ is the shared record of the focus, and FocusBag moves it. Bag
 * confirms come back through the drag handler to OnBagClick, while depot confirms lead straight to
 * TakeItem. OpenSlotBoard switches the state to OnSlotBoard until the panel is dismissed.
 */
#include "game/ui/storage/depot_window.h"

#include <algorithm>

#include "framework/app/input_device.h"
#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/item/equipment_item.h"
#include "game/item/item_tables.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/player_list.h"

namespace thv {

namespace {

constexpr std::int32_t kListHeight = 128;
constexpr std::int32_t kCapacityHeight = 32;
constexpr std::int32_t kScreenHeight = 480;
// Serves twice: as the wildcard category in the tab tables and as the category of items that are
// not equipment.
constexpr std::uint8_t kAny = 255;
constexpr std::int32_t kVkPageUp = 33;
constexpr std::int32_t kVkPageDown = 34;
// Held frames after which the page buttons and keys repeat.
constexpr std::uint8_t kRepeat = 10;

// The order gives the words of the bag tabs, and BagFlag turns a tab index back into a flag
// through ContainerFlagOfSlot, so the two orders have to agree.
constexpr std::uint8_t kBagFlags[] = {kContainerItem, kContainerWeapon, kContainerRing, kContainerProtector,
                                      kContainerCombo};

const CEquipRecord* EquipOf(const ItemRef& item) { return item ? item->AsEquipment() : nullptr; }

std::uint8_t CategoryOf(const ItemRef& item)
{
    const CEquipRecord* equip = EquipOf(item);
    return equip ? equip->GetEquipType() : kAny;
}

// Same kind and, for equipment, the same category.
bool SameTab(const ItemRef& a, const ItemRef& b)
{
    // An empty item matches nothing, not even another empty one.
    if (!a || !b || a->GetKind() != b->GetKind())
        return false;
    return !EquipOf(a) || CategoryOf(a) == CategoryOf(b);
}

// The position of the tab of that kind (any category) or category, -1 when none.
std::int32_t FindTab(const std::vector<DepotTab>& tabs, std::uint8_t kind, std::uint8_t category)
{
    // A wildcard tab matches on kind alone. Among the protector tabs, category 31 gives position
    // 4, after three armor tabs and glove0.
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].kind == kind && (tabs[i].category == kAny || tabs[i].category == category))
            return static_cast<std::int32_t>(i);
    return -1;
}

// A null list becomes a new empty one, so the view still gets a list object when there is no tab
// or shelf to show.
ItemListRef Borrowed(CItemList* list) { return list ? ItemListRef(list, false) : ItemListRef(new CItemList()); }

bool IsSinglePlay()
{
    CGameState* state = CGameState::GetInstanceIfAny();
    // Without a game state or a player list the game counts as single play.
    return state == nullptr || state->currentPlayers.empty() || state->currentPlayers->CountPlaying() < 2;
}

} // namespace

// The tables are function statics, so the returned reference and the pointers CurrentDepotTab
// takes into them stay valid. A tab's position in its table is the number depotTabs_->index holds,
// so reordering a table also moves the tabs on screen.
const std::vector<DepotTab>& DepotTabsOf(std::uint8_t bagFlag)
{
    static const std::vector<DepotTab> items = {{ITEM_NORMAL, kAny, "normal"},
                                                {ITEM_TUNE, kAny, "tune"},
                                                {ITEM_SKILL, kAny, "skill"},
                                                {ITEM_MAGIC, kAny, "magic"},
                                                {ITEM_MOBCORE, kAny, "mobcore"}};
    static const std::vector<DepotTab> weapons = {
        {ITEM_EQUIP, 0, "knife"},   {ITEM_EQUIP, 1, "rapier"}, {ITEM_EQUIP, 2, "sword"},
        {ITEM_EQUIP, 3, "simitar"}, {ITEM_EQUIP, 4, "katana"}, {ITEM_EQUIP, 5, "axe"},
        {ITEM_EQUIP, 6, "hammer"},  {ITEM_EQUIP, 7, "rod"},    {ITEM_EQUIP, 8, "club"}};
    static const std::vector<DepotTab> rings = {{ITEM_EQUIP, 10, "ring"}};
    static const std::vector<DepotTab> protectors = {
        {ITEM_EQUIP, 20, "armor0"}, {ITEM_EQUIP, 21, "armor1"}, {ITEM_EQUIP, 22, "armor2"},
        {ITEM_EQUIP, 30, "glove0"}, {ITEM_EQUIP, 31, "glove1"}, {ITEM_EQUIP, 32, "glove2"},
        {ITEM_EQUIP, 40, "shoes0"}, {ITEM_EQUIP, 41, "shoes1"}, {ITEM_EQUIP, 42, "shoes2"}};
    static const std::vector<DepotTab> combos = {{ITEM_RGCOMBO, kAny, "rgcombo"}};
    static const std::vector<DepotTab> none;
    switch (bagFlag) {
    case kContainerItem: return items;
    case kContainerWeapon: return weapons;
    case kContainerRing: return rings;
    case kContainerProtector: return protectors;
    case kContainerCombo: return combos;
    default: return none;
    }
}

std::string DepotItemName(const std::string& tabName)
{
    // Each word is added with a slash behind it and the last slash is cut off at the end: five bag
    // words keep four slashes, and the single ring word keeps none.
    std::string text;
    if (tabName == "bag") {
        for (std::uint8_t flag : kBagFlags)
            text += LookupText(ContainerKindName(flag)) + "/";
    } else {
        for (const DepotTab& tab : DepotTabsOf(ContainerKindFlag(tabName)))
            text += LookupText(tab.key) + "/";
    }
    // A name whose flag has no tabs leaves the text empty, and pop_back on an empty string is
    // undefined.
    if (!text.empty())
        text.pop_back();
    return text;
}

// ---- rows and the drag handler ----

ListItemRef CDepotRow::Clone() const { return ListItemRef(new CDepotRow(GetPlayer(), window_)); }

void CDepotRow::Refresh()
{
    CItemSlotRow::Refresh();
    // A row can be refreshed with another item, so the grey of an earlier one must not linger.
    textColour_ = kWhite;
    if (window_ == nullptr || window_->GetLevelLimit() == CDepotWindow::kNoLimit || GetItem().empty())
        return;
    const std::int32_t level = CDepotWindow::ItemLevel(GetItem());
    if (level <= 0)
        return;
    // The name is padded to 26 characters and the level right-aligned in three, so level 7 ends
    // the row with "Lv   7". The text replaces the one the base Refresh has set, which is why the
    // base runs first.
    TextSprite().SetText(bren::FormatString("%-26sLv %3d", GetItem()->GetName().c_str(), level));
    if (level > window_->GetLevelLimit()) {
        textColour_ = kAboveLimit;
        TextSprite().SetRgb(kAboveLimit, -1);
    }
}

void CDepotDragHandler::OnMovedRelease(CGuiListBase& list, IndexPair result)
{
    // The base class handles the drop first, so the index passed on is the cursor's position after
    // it.
    CListMoveTracker::OnMovedRelease(list, result);
    window_->OnBagCursorMoved(list.GetCurrentIndex());
}

void CDepotDragHandler::OnShortRelease(CGuiListBase&) { window_->OnBagClick(); }

// ---- the window ----

CDepotWindow::CDepotWindow(CPlayerBase& player, const std::string& name, const std::string& options,
                           std::uint8_t levelLimit)
    : CScriptWindow(player), mayStore_(options.find('i') != std::string::npos),
      mayTake_(options.find('o') != std::string::npos), showCapacity_(options.find('l') != std::string::npos),
      levelLimit_(levelLimit), dragHandler_(this)
{
    hero_ = player.GetActiveHeroRef();
    // Everything below reads the hero's containers, so construction stops here before a widget is
    // made.
    if (hero_.empty())
        throw bren::Common::CNullPointerException("null");
    // An empty option text allows both moves without the capacity line.
    if (options.empty())
        mayStore_ = mayTake_ = true;
    // With an empty name namedDepot_ stays empty, and GetContainer then falls back to the hero's
    // own depot.
    if (!name.empty())
        namedDepot_ = player.GetItemStore(name, true);

    const std::string skin = GetDefaultWindowSkin();
    // The name is part of the text keys: "x" looks up "x_depot" for the title and "info_depot_x"
    // for the help.
    title_ = LookupText(name.empty() ? std::string("depot") : name + "_depot");
    if (levelLimit_ != kNoLimit)
        title_ += bren::FormatString(" Lv%2d", levelLimit_);
    helpKey_ = name.empty() ? std::string("info_depot") : "info_depot_" + name;

    ticker_ = MakeHelpTicker(LookupText(helpKey_));
    descriptionBox_ = MakeDescriptionBox();
    pageArrows_ = MakePageArrows();
    // The page arrows must exist by now, since their height goes into the layout.
    const std::int32_t top = WindowLayout::ContentTop(WindowLayout::kSelectorHeight + kListHeight + WindowLayout::kGap,
                                                      pageArrows_->GetHeight());
    const std::int32_t listY = top + WindowLayout::kSelectorHeight + WindowLayout::kGap;
    const std::int32_t left = WindowLayout::LeftColumnX(), right = WindowLayout::RightColumnX();
    bagTabs_.reset(new CGuiSelector(left, top, WindowLayout::kColumnWidth, WindowLayout::kSelectorHeight,
                                    LookupText("bag"), "large", skin));
    bagTabs_->SetChoices(DepotItemName("bag"));
    bagList_.reset(new CGuiListView(new CItemSlotRow(&player, ItemRef()), true, true, left, listY,
                                    WindowLayout::kColumnWidth, kListHeight, skin));
    depotTabs_.reset(new CGuiSelector(right, top, WindowLayout::kColumnWidth, WindowLayout::kSelectorHeight, title_,
                                      "large", skin));
    depotList_.reset(new CGuiListView(new CDepotRow(&player, this), true, true, right, listY,
                                      WindowLayout::kColumnWidth, kListHeight, skin));
    // The label is built even when the capacity line is off, so its getter and the fades in
    // OpenSlotBoard need no null check. It joins the window's handles further down, when
    // showCapacity_ is set.
    capacityLine_.reset(new CGuiLabel(right, listY + kListHeight, WindowLayout::kColumnWidth, kCapacityHeight,
                                      std::string(), "large", skin));
    capacityLine_->centreX = false;

    // The bag side starts with the focus: its selector and list are active together, the same
    // pairing FocusBag keeps.
    bagTabs_->SetActive(true);
    bagList_->SetActive(true);
    AddHandle(ticker_);
    AddHandle(descriptionBox_);
    AddHandle(pageArrows_);
    AddHandle(bagTabs_);
    AddHandle(bagList_);
    AddHandle(depotTabs_);
    AddHandle(depotList_);
    if (showCapacity_) {
        capacityLine_->SetActive(true);
        AddHandle(capacityLine_);
    }

    // Filling the lists needs all four selectors and lists in place, and the arrows below count
    // the pages of the row this puts under the cursor.
    RefreshBag();
    CDescriptionPager::ShowArrows(CDescriptionPager::PageCount(CurrentRow(*bagList_)), *pageArrows_);
    SetState(&CDepotWindow::OnMain);
    // Unlike the other windows, a button still held from the opening acts at once here.
    GetInput().Clear();
}

CDepotWindow::~CDepotWindow() = default;

bren::ref_object<CDepotWindow> CDepotWindow::Create(CPlayerBase& player, const std::string& name,
                                                    const std::string& options, std::uint8_t levelLimit)
{
    return bren::ref_object<CDepotWindow>(new CDepotWindow(player, name, options, levelLimit));
}

std::int32_t CDepotWindow::ItemLevel(const ItemRef& item)
{
    if (!item)
        return 0;
    // A CEquipmentItem reports its own level, while other items with an equipment record fall back
    // to the record's base level.
    if (item->AsEquipment()) {
        const auto* equipment = dynamic_cast<const CEquipmentItem*>(item.get());
        return equipment ? equipment->GetLevel() : item->AsEquipment()->baseLevel;
    }
    const CTuneRecord* tune = item->AsTuneItem();
    return tune ? tune->priceLevel : 0;
}

bool CDepotWindow::IsWithinLevel(const ItemRef& item) const
{
    // The limit is inclusive: with limit 10 an item of level 10 may move and one of level 11 may
    // not. Items without a level count as 0 and pass. kNoLimit is tested first because 255 would
    // otherwise act as a real limit.
    return levelLimit_ == kNoLimit || ItemLevel(item) <= levelLimit_;
}

CItemListBase& CDepotWindow::GetContainer(std::uint8_t flags)
{
    // The depot bit alone decides, so a named depot also answers for combined flags such as depot
    // plus combo.
    if (!namedDepot_.empty() && (flags & kContainerDepot))
        return *namedDepot_;
    return hero_->GetContainer(flags);
}

// An index outside the five bag tabs is pulled to the nearest one.
std::uint8_t CDepotWindow::BagFlag() const { return ContainerFlagOfSlot(std::clamp(bagTabs_->index, 0, 4)); }

const DepotTab* CDepotWindow::CurrentDepotTab() const
{
    const std::vector<DepotTab>& tabs = DepotTabsOf(BagFlag());
    const std::int32_t i = depotTabs_->index;
    return i >= 0 && i < static_cast<std::int32_t>(tabs.size()) ? &tabs[static_cast<std::size_t>(i)] : nullptr;
}

CItemSlotRow* CDepotWindow::CurrentRow(CGuiListView& list)
{
    // Index -1 means the row under the cursor. The result is null for an empty list or a row of
    // another type.
    return list.IsEmpty() ? nullptr : dynamic_cast<CItemSlotRow*>(list.GetItem(-1).pointer());
}

void CDepotWindow::SetDepotChoices(std::uint8_t bagFlag)
{
    depotTabs_->ClearChoices();
    // The index goes back to the first tab, so a caller that wants another one must set it after
    // this call.
    depotTabs_->index = 0;
    depotTabs_->SetChoices(DepotItemName(ContainerKindName(bagFlag)));
}

void CDepotWindow::RefreshBag()
{
    const std::uint8_t flag = BagFlag();
    bagList_->SetItemList(Borrowed(&hero_->GetBag(flag)));
    // The tabs are reset to the new bag tab's words first, then FollowBagCursor picks the one for
    // the item under the cursor. It returns early on an empty slot, so the RefreshDepot at the end
    // is what loads the first shelf in that case.
    SetDepotChoices(flag);
    FollowBagCursor(-1);
    RefreshDepot();
}

void CDepotWindow::RefreshDepot()
{
    const DepotTab* tab = CurrentDepotTab();
    CItemListBase& depot = GetContainer(static_cast<std::uint8_t>(BagFlag() | kContainerDepot));
    depotList_->SetItemList(Borrowed(tab ? depot.Shelf(tab->kind, tab->category) : nullptr));
    // Limit and shelf come from the same tab, which lets UpdateCapacityLine compare the list's
    // count with capacity_.
    if (showCapacity_ && tab)
        capacity_ = DepotShelfLimit(tab->kind, tab->category);
}

void CDepotWindow::FollowBagCursor(std::int32_t previous)
{
    const ItemRef item = bagList_->IsEmpty() ? ItemRef() : bagList_->GetEntry(-1);
    if (!item)
        return;
    // The first entry stands for the whole shelf: if it belongs to the item's tab, the right tab
    // is already open. An empty shelf gives no such hint, so the row the cursor came from is
    // checked next; callers pass -1 to skip that check.
    if (!depotList_->IsEmpty() && SameTab(depotList_->GetEntry(0), item))
        return;
    if (previous >= 0 && previous < bagList_->GetCount() && SameTab(bagList_->GetEntry(previous), item))
        return;
    const std::uint8_t bagFlag = BagFlag();
    const std::vector<DepotTab>& tabs = DepotTabsOf(bagFlag);
    if (tabs.empty())
        return;
    // A weapon of category 3 gives position 3; one of an unlisted category gives -1 and ends on
    // position 8, the last of nine.
    std::int32_t position = FindTab(tabs, item->GetKind(), CategoryOf(item));
    // Kinds and categories without a tab of their own go to the last tab.
    if (position < 0)
        position = static_cast<std::int32_t>(tabs.size()) - 1;
    // Setting the choices resets the index to 0, so the position is set after them, and
    // RefreshDepot then reads it to find the shelf.
    SetDepotChoices(bagFlag);
    depotTabs_->SetIndex(std::min(position, static_cast<std::int32_t>(tabs.size()) - 1));
    RefreshDepot();
}

std::int32_t CDepotWindow::StoreItem()
{
    // The empty slot is answered before the permission check, so a click on it moves the focus to
    // the depot even where storing is not allowed.
    const ItemRef item = bagList_->IsEmpty() ? ItemRef() : bagList_->GetEntry(-1);
    if (!item)
        return 1;
    if (!mayStore_)
        return -2;
    if (!IsWithinLevel(item))
        return -1;
    CHero& hero = *hero_;
    // Worn equipment comes off the hero before it leaves the bag, so that the hero does not keep
    // wearing an item that lies in the depot. A combo just has its equipped mark cleared.
    if (const CEquipRecord* equip = item->AsEquipment(); equip && item->IsEquipped()) {
        hero.Unequip(equip->GetEquipPart());
        hero.ValidateEquipment(true);
    } else if (item->GetKind() == ITEM_RGCOMBO && item->IsEquipped()) {
        item->SetEquipped(false);
    }
    // The local reference holds the item between leaving the bag and entering the depot.
    hero.GetBag(BagFlag()).Remove(item);
    const std::uint8_t flag = item->GetKind() == ITEM_RGCOMBO ? (kContainerDepot | kContainerCombo) : kContainerDepot;
    // The depot takes every item: a full tab only turns the capacity line red.
    GetContainer(flag).Add(item);
    bagList_->RefreshRows();
    depotList_->RefreshRows();
    return 0;
}

std::int32_t CDepotWindow::TakeItem()
{
    // An empty list returns before the permission check, so it gives the plain refusal sound and
    // no message.
    if (depotList_->IsEmpty())
        return 0;
    if (!mayTake_)
        return -3;
    const ItemRef item = depotList_->GetEntry(-1);
    if (!IsWithinLevel(item))
        return -1;
    // The target follows from the item itself, not from the open bag tab. The cast is needed
    // because the slot handling below works on a CItemList.
    auto* bag = dynamic_cast<CItemList*>(&GetContainer(GetItemContainerFlag(item.get())));
    const std::int32_t slot = bagList_->GetCurrentIndex();
    // Nothing has been added yet, so a failed removal leaves the bag as it was.
    if (bag == nullptr || !depotList_->RemoveEntry(item))
        return 0;
    if (!bag->Add(item)) {
        // No free slot after all: the item goes back where it was.
        GetContainer(item->GetKind() == ITEM_RGCOMBO ? (kContainerDepot | kContainerCombo) : kContainerDepot)
            .Add(item);
        depotList_->RefreshRows();
        return 0;
    }
    // Add filled the first free slot: move the item to the slot under the bag cursor.
    std::int32_t at = 0;
    // Compares pointers, so an equal but different item in an earlier slot is not mistaken for the
    // one just added.
    for (const ItemRef& entry : bag->GetEntries()) {
        if (entry.get() == item.get())
            break;
        ++at;
    }
    // If Add used slot 2 and the cursor is on empty slot 5, the two are swapped and the item lands
    // in 5. An occupied or out-of-range cursor slot leaves the item where Add put it.
    if (at != slot && slot >= 0 && slot < bag->GetCount() && bag->GetEntry(slot).empty())
        bag->SwapAt(at, slot);
    bagList_->RefreshRows();
    depotList_->RefreshRows();
    return 1;
}

void CDepotWindow::ShowRefusal(std::int32_t result)
{
    // Callers handle 0 and 1 themselves, so what remains after -1 and -2 is -3, taking not
    // allowed.
    const char* suffix = result == -1 ? "lv" : result == -2 ? "I" : "O";
    Refuse(LookupText(std::string("e_depot_") + suffix));
}

void CDepotWindow::FocusBag(bool bag)
{
    // Selector and list of a side switch together and the other side gets the opposite, so one
    // side has the focus at a time.
    bagTabs_->SetActive(bag);
    bagList_->SetActive(bag);
    depotTabs_->SetActive(!bag);
    depotList_->SetActive(!bag);
}

void CDepotWindow::OnBagClick()
{
    const std::int32_t result = StoreItem();
    if (result == 1) {
        FocusBag(false);
        PlaySe(kSeAccept);
    } else if (result == 0) {
        // OnMain clears this mark before it handles the keys and reads it afterwards in the same
        // frame.
        stored_ = true;
        PlaySe(kSeAccept);
    } else {
        ShowRefusal(result);
    }
}

void CDepotWindow::OnBagCursorMoved(std::int32_t index)
{
    if (index < 0 || index >= bagList_->GetCount())
        return;
    const ItemRef item = bagList_->GetEntry(index);
    if (!item)
        return;
    const std::uint8_t flag = BagFlag();
    // Rings and combos have a single depot tab, so there is nothing to follow.
    if (flag == kContainerRing || flag == kContainerCombo)
        return;
    // An item without a tab gives -1, which differs from a valid index, so FollowBagCursor gets to
    // choose the last tab for it.
    if (FindTab(DepotTabsOf(flag), item->GetKind(), CategoryOf(item)) != depotTabs_->index)
        FollowBagCursor(-1);
}

void CDepotWindow::ScrollByPage(CGuiListView& list)
{
    const bren::CInputDevice& input = GetInput();
    if (input.IsKeyTriggeredOrRepeated(kVkPageUp, kRepeat))
        list.RaiseEvent(CGuiListBase::EVENT_PAGE_UP);
    else if (input.IsKeyTriggeredOrRepeated(kVkPageDown, kRepeat))
        list.RaiseEvent(CGuiListBase::EVENT_PAGE_DOWN);
}

void CDepotWindow::HandleBagKeys(std::uint32_t bits, bool single)
{
    // While the drag handler takes the input, closing, the slot board, tabs and paging are
    // skipped. The cursor keys below still reach the list, which lets a held row be dragged.
    if (!dragHandler_.Process(GetInput(), *bagList_)) {
        if (bits & (kCommandCancel | kCommandLeave)) {
            Close();
        } else if (bits & kCommandThird) {
            OpenSlotBoard();
        } else if (!bagTabs_->HandleKeys(bits)) {
            if (bits & (kCommandPageBack | kCommandPageForward)) {
                if (!bagList_->IsEmpty())
                    pager_.Turn(bits, CDescriptionPager::PageCount(CurrentRow(*bagList_)), *pageArrows_);
            } else if (single) {
                ScrollByPage(*bagList_);
            }
        }
    }
    // The keys above may have opened the slot board or given the focus to the depot; Up or Down of
    // the same frame must then leave the bag cursor alone.
    if (IsState(&CDepotWindow::OnMain) && bagList_->IsActive())
        bagList_->HandleCursorKeys(bits & (kCommandUp | kCommandDown), false);
}

bool CDepotWindow::HandleDepotKeys(std::uint32_t bits, bool single)
{
    if (bits & kCommandConfirm) {
        const std::int32_t result = TakeItem();
        const bool taken = result == 1;
        if (taken) {
            FocusBag(true);
            PlaySe(kSeAccept);
        } else if (result == 0) {
            PlaySe(kSeRefused);
        } else {
            ShowRefusal(result);
        }
        // The focus may be back on the bag, so the drag handler starts afresh and does not go on
        // from an earlier press.
        dragHandler_.Reset();
        return taken;
    }
    if (bits & kCommandCancel) {
        FocusBag(true);
        dragHandler_.Reset();
        PlaySe(kSeBack);
    } else if (bits & kCommandThird) {
        OpenSlotBoard();
    } else if (bits & kCommandLeave) {
        Close();
    } else {
        // The first part that uses the keys wins: a tab change leaves the cursor alone, and paging
        // is tried when neither moved.
        const bool moved = depotTabs_->HandleKeys(bits) ||
                           depotList_->HandleCursorKeys(bits & (kCommandUp | kCommandDown), false);
        if (!moved) {
            if (bits & (kCommandPageBack | kCommandPageForward)) {
                if (!depotList_->IsEmpty())
                    pager_.Turn(bits, CDescriptionPager::PageCount(CurrentRow(*depotList_)), *pageArrows_);
            } else if (single && depotList_->IsActive()) {
                ScrollByPage(*depotList_);
            }
        }
    }
    return false;
}

void CDepotWindow::OnMain()
{
    // The closed board is kept until its fade has ended, because Update and DrawOverlays go on
    // serving it while it disappears.
    if (!slotBoard_.empty() && slotBoard_->IsFadeDone())
        slotBoard_.release();
    std::uint32_t bits = ReadCommands();
    bits |= GetInput().GetHeldPadButtons(kRepeat) & (kCommandPageBack | kCommandPageForward);
    const bool single = IsSinglePlay();

    // Side, tabs and list are fixed before the keys run. The handlers can move the focus, and the
    // comparisons below must look at the side that had it.
    const bool bagSide = bagList_->IsActive();
    CGuiSelector& tabs = bagSide ? *bagTabs_ : *depotTabs_;
    CGuiListView& list = bagSide ? *bagList_ : *depotList_;
    const std::int32_t oldTab = tabs.index;
    std::int32_t oldCursor = list.GetCurrentIndex();
    ItemRef oldItem = list.IsEmpty() ? ItemRef() : list.GetEntry(-1);
    const std::int32_t oldPages = CDescriptionPager::PageCount(CurrentRow(list));
    stored_ = false;

    // After a take the old cursor is set to -1, which marks it as unknown and keeps the cursor
    // sound from playing over the accept sound.
    if (bagSide)
        HandleBagKeys(bits, single);
    else if (HandleDepotKeys(bits, single))
        oldCursor = -1;

    // The list that had the focus follows its own moves.
    if (tabs.index == oldTab) {
        if (list.GetCurrentIndex() != oldCursor) {
            if (bagSide)
                FollowBagCursor(oldCursor);
            if (oldCursor >= 0 && list.IsActive())
                PlaySe(kSeCursor);
        }
    } else {
        // A new bag tab changes both columns, a new depot tab just the right one.
        if (bagSide)
            RefreshBag();
        else
            RefreshDepot();
        if (list.IsActive())
            PlaySe(kSeCursor);
        // With the old item forgotten, its page count is taken as 0 below. Going from a two-page
        // item to another two-page item within a tab keeps the page, while the same step across
        // tabs starts over.
        oldItem.release();
    }

    // OpenSlotBoard has hidden the page arrows, and going on could show them again.
    if (!IsState(&CDepotWindow::OnMain))
        return;
    // Chosen anew, since the description belongs to the side that has the focus after the keys.
    CGuiListView& now = bagList_->IsActive() ? *bagList_ : *depotList_;
    if (stored_) {
        pager_.Reset();
        CDescriptionPager::ShowArrows(0, *pageArrows_);
        return;
    }
    const ItemRef item = now.IsEmpty() ? ItemRef() : now.GetEntry(-1);
    const std::int32_t pages = CDescriptionPager::PageCount(CurrentRow(now));
    // A forgotten row counts no pages.
    if (item.get() == oldItem.get() || pages == (oldItem.empty() ? 0 : oldPages))
        return;
    pager_.Reset();
    CDescriptionPager::ShowArrows(pages, *pageArrows_);
}

void CDepotWindow::OpenSlotBoard()
{
    CGuiListView& list = bagList_->IsActive() ? *bagList_ : *depotList_;
    const ItemRef item = list.IsEmpty() ? ItemRef() : list.GetEntry(-1);
    // The board needs a CEquipmentItem; an empty slot or another kind of item is refused and the
    // state stays as it is.
    if (!item || !dynamic_cast<const CEquipmentItem*>(item.get())) {
        Refuse();
        return;
    }
    const std::int32_t y = bren::CenterOffset(kScreenHeight, CGuiSlotPanel::kHeight) + ticker_->GetY();
    slotBoard_.reset(new CGuiSlotPanel(&GetPlayer(), 0, y, item));
    slotBoard_->AddHandler(CGuiSlotPanel::EVENT_SLOT_CHANGED, this, &CDepotWindow::OnSlotMoved);
    // The board takes the place of the column without the focus, which fades out. From the depot
    // side it is aligned to the right edge of the bag list: list x plus list width minus board
    // width.
    if (bagList_->IsActive()) {
        depotTabs_->FadeTo(0, 4);
        depotList_->FadeTo(0, 4);
        capacityLine_->FadeTo(0, 4);
        slotBoard_->SetPosition(depotList_->GetX(), y);
    } else {
        bagTabs_->FadeTo(0, 4);
        bagList_->FadeTo(0, 4);
        slotBoard_->SetPosition(bagList_->GetX() + bagList_->GetWidth() - slotBoard_->GetWidth(), y);
    }
    // Starts transparent so that the fade runs from 0 to 255.
    slotBoard_->SetAlpha(0);
    slotBoard_->FadeTo(255, 4);
    slotBoard_->SetActive(true);
    SetActiveFaded(*pageArrows_, false);
    // The active flags of the lists are left alone, so OnSlotBoard can still tell which side
    // opened the board.
    SetState(&CDepotWindow::OnSlotBoard);
    PlaySe(kSeAccept);
}

void CDepotWindow::OnSlotBoard()
{
    const std::uint32_t bits = ReadCommands();
    if (bits & (kCommandCancel | kCommandThird)) {
        SetState(&CDepotWindow::OnMain);
        slotBoard_->SetActive(false);
        // The board just starts to fade here; OnMain releases it once the fade is done.
        slotBoard_->FadeTo(0, 4);
        const bool bag = bagList_->IsActive();
        // Must name the same widgets that OpenSlotBoard faded out for this side, or a column would
        // stay invisible.
        for (CGuiWidget* w : bag ? std::vector<CGuiWidget*>{depotTabs_.get(), depotList_.get(), capacityLine_.get()}
                                 : std::vector<CGuiWidget*>{bagTabs_.get(), bagList_.get()})
            w->FadeTo(255, 4);
        CDescriptionPager::ShowArrows(CDescriptionPager::PageCount(CurrentRow(bag ? *bagList_ : *depotList_)),
                                      *pageArrows_);
        PlaySe(kSeBack);
    } else if (bits & kCommandLeave) {
        Close();
    } else {
        MoveSlotCursor(*slotBoard_, bits);
    }
}

void CDepotWindow::Close() { BeginClose(); }

void CDepotWindow::OnSlotMoved() { PlaySe(kSeCursor); }

void CDepotWindow::Update()
{
    CScriptWindow::Update();
    // The board is not among the window's handles, so it gets its update here and its draw event
    // in DrawOverlays.
    if (!slotBoard_.empty())
        slotBoard_->RaiseEvent(CGuiWidget::EVENT_UPDATE);
}

void CDepotWindow::UpdateCapacityLine()
{
    // The format is looked up once, on the first draw that needs it.
    if (capacityFormat_.empty())
        capacityFormat_ = LookupText("_capacity");
    const std::int32_t count = depotList_->GetCount();
    // With a limit of 50, a count of 49 stays white, 50 gets the full colour and 51 the over
    // colour.
    capacityColour_ = count > capacity_ ? kCapacityOver : count == capacity_ ? kCapacityFull : CItemSlotRow::kWhite;
    const std::string text = FillTextFormatArgs(capacityFormat_, {std::to_string(count), std::to_string(capacity_)});
    // The text is set again only when it differs, but the colour is applied on each call.
    if (text != capacityLine_->GetText())
        capacityLine_->SetText(text, "large");
    capacityLine_->GetTextSprite().SetRgb(capacityColour_, -1);
}

void CDepotWindow::Draw(std::int32_t x, std::int32_t y)
{
    // Done right before drawing, so the line counts what was stored or taken since the last draw.
    if (showCapacity_)
        UpdateCapacityLine();
    CScriptWindow::Draw(x, y);
}

void CDepotWindow::DrawOverlays()
{
    // While the board exists, fade-out included, the description box shows the board's info line
    // in place of the list row's pages.
    if (!slotBoard_.empty()) {
        slotBoard_->RaiseEvent(CGuiWidget::EVENT_DRAW);
        pager_.DrawItemPage(slotBoard_->GetInfoLine(), *descriptionBox_);
        return;
    }
    CGuiListView& list = bagList_->IsActive() ? *bagList_ : *depotList_;
    pager_.Draw(CurrentRow(list), *descriptionBox_);
}

} // namespace thv
