#include "game/ui/rgcombo/combo_library_window.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "game/app/game_data.h"
#include "game/item/combo_item.h"
#include "game/online/net_response.h"
#include "game/online/reply_limits.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/world/arena/arena_group.h"

namespace thv {

namespace {

constexpr std::int32_t kWide = 512;
constexpr std::int32_t kLineHeight = 32;
constexpr std::int32_t kListHeight = 256;
constexpr std::int32_t kConfirmWidth = 384;
constexpr std::int32_t kButtonWidth = 256;
constexpr std::int32_t kGap = 4;
// What a combo from the service may hold; longer fields are not a combo this game made.
constexpr std::size_t kMaxName = 18;
constexpr std::size_t kMaxComment = 256;
constexpr std::size_t kMaxAuthor = 64;
constexpr std::size_t kMaxPassives = 64;

CComboItem* AsCombo(const ItemRef& item)
{
    return item.empty() ? nullptr : dynamic_cast<CComboItem*>(const_cast<CItem*>(item.get()));
}

const CComboRecord& RecordOf(const ItemRef& item) { return *item->AsRegisteredCombo(); }

bool NewerFirst(const ItemRef& a, const ItemRef& b) { return a->GetSortKey() < b->GetSortKey(); }

// A downloaded entry is kept only when it is a registered combo of sane size: a reply must not
// be able to put equipment or money into the player's containers.
bool IsAcceptableDownload(const ItemRef& item)
{
    if (item.empty() || item->GetKind() != ITEM_RGCOMBO || AsCombo(item) == nullptr)
        return false;
    const CComboRecord& r = RecordOf(item);
    return r.GetName().size() <= kMaxName && r.GetComment().size() <= kMaxComment &&
           r.GetAuthor().size() <= kMaxAuthor && r.GetPassives().size() <= kMaxPassives;
}

// The hero's combos: the combo bag, then the player's "rgcmb" store.
std::vector<ItemRef> CollectLocalCombos(CPlayerBase& player)
{
    CHero& hero = player.GetActiveHero();
    std::vector<ItemRef> out;
    const auto take = [&](const CItemList* list) {
        if (!list)
            return;
        for (const ItemRef& item : list->GetEntries())
            if (!item.empty() && item->AsRegisteredCombo() && RecordOf(item).GetHero() == hero.GetId())
                out.push_back(item);
    };
    take(hero.GetContainer(kContainerCombo).Shelf(0, 255));
    if (bren::ref_object<CItemListBase> store = player.GetItemStore("rgcmb", false))
        take(store->Shelf(ITEM_RGCOMBO, 255));
    return out;
}

// The upload form: the item's element without the equipped mark.
std::string UploadText(const ItemRef& item)
{
    const bool equipped = item->IsEquipped();
    const_cast<CItem&>(*item).SetEquipped(false);
    const bren::XmlNodeRef element = item->CreateXml();
    const_cast<CItem&>(*item).SetEquipped(equipped);
    std::ostringstream out;
    element->Write(out, "");
    return out.str();
}

} // namespace

std::vector<ItemRef> AcceptDownloadedCombos(const CItemList& list)
{
    std::vector<ItemRef> items;
    for (const ItemRef& item : list.GetEntries()) {
        if (IsAcceptableDownload(item))
            items.push_back(item);
        else if (!item.empty())
            bren::WriteLog("combo library: a downloaded entry that is no registered combo was dropped");
    }
    return items;
}

// ---- rows ----

CComboRow::CComboRow(CPlayerBase* player, const ItemRef& item, CComboLibraryWindow* owner)
    : CItemSlotRow(player, item), owner_(owner), identity_(owner && !item.empty() ? ComboRecordCrc(item) : 0)
{
}

ListItemRef CComboRow::Clone() const { return ListItemRef(new CComboRow(GetPlayer(), ItemRef(), owner_)); }

void CComboRow::Refresh()
{
    CItemSlotRow::Refresh();
    const ItemRef& item = GetItem();
    if (item.empty() || !item->AsRegisteredCombo())
        return;
    const CComboRecord& r = RecordOf(item);
    TextSprite().SetText(bren::FormatString("%-20s%-23s%-s", r.GetDisplayName().c_str(),
                                            FormatDateTime(static_cast<std::time_t>(r.GetDate())).c_str(),
                                            r.GetAuthor().c_str()));
    if (owner_) {
        if (duplicate_ == kUnknown) {
            duplicate_ = owner_->HoldsIdentity(identity_) ? kDuplicate : kNew;
            return;
        }
        textColour_ = duplicate_ == kDuplicate ? kHeld : kWhite;
        TextSprite().SetRgb(textColour_, -1);
    } else if (const CComboItem* combo = AsCombo(item); combo && combo->IsRegistered()) {
        textColour_ = kUploaded;
        TextSprite().SetRgb(textColour_, -1);
    } else {
        textColour_ = GetColour();
    }
}

// ---- the window ----

CComboLibraryWindow::CComboLibraryWindow(CPlayerBase& player, bool download)
    : CScriptWindow(player), download_(download)
{
    const std::string skin = GetDefaultWindowSkin();
    bren::ref_object<CGuiTickerLabel> title = MakeHelpTicker(LookupText(std::string("info_rgc") + (download ? "D" : "U")));
    title->SetPosition(bren::CenterOffset(640, title->GetWidth()), 0);
    detailBox_ = MakeDescriptionBox();
    pageArrows_ = MakePageArrows();
    CHero& hero = player.GetActiveHero();
    header_.reset(new CGuiLabel(0, 0, kWide, kLineHeight,
                                FillTextFormatArgs(LookupText("_rgc_header"), {hero.GetName()}),
                                "large", skin));
    list_.reset(new CGuiList(true, true, 0, 0, kWide, kListHeight, skin));
    const std::int32_t freeHeight = 472 - title->GetHeight() - detailBox_->GetHeight() - pageArrows_->GetHeight();
    std::int32_t y = title->GetHeight() + kGap + bren::CenterOffset(freeHeight, kLineHeight + kGap + kListHeight);
    header_->SetPosition(bren::CenterOffset(640, kWide), y);
    list_->SetPosition(bren::CenterOffset(640, kWide), y + kLineHeight + kGap);

    confirmLabel_.reset(new CGuiLabel(0, 0, kConfirmWidth, kLineHeight, "", "large", skin));
    action_.reset(new CGuiButton(0, 0, kButtonWidth, kLineHeight, LookupText(download ? "download" : "upload"),
                                 "large", skin));
    cancel_.reset(new CGuiButton(0, 0, kButtonWidth, kLineHeight, LookupText("cancel"), "large", skin));
    y = 32 + (freeHeight - 104) / 2;
    for (CGuiWidget* w : {static_cast<CGuiWidget*>(confirmLabel_.get()), static_cast<CGuiWidget*>(action_.get()),
                          static_cast<CGuiWidget*>(cancel_.get())}) {
        w->SetPosition(bren::CenterOffset(640, w->GetWidth()), y);
        w->SetAlpha(0);
        y += w->GetHeight() + kGap;
    }
    wait_.reset(new CNetWaitWindow(action_->GetX(), action_->GetY(), kButtonWidth, kLineHeight, "", "large", "wnd02"));
    wait_->SetActive(true);
    wait_->SetAlpha(0);

    confirmPanel_.AddHandle(confirmLabel_);
    confirmPanel_.AddHandle(action_);
    confirmPanel_.AddHandle(cancel_);
    confirmChoice_.AddHandle(action_);
    confirmChoice_.AddHandle(cancel_);
    AddHandle(title);
    AddHandle(header_);
    AddHandle(list_);
    AddHandle(detailBox_);
    AddHandle(pageArrows_);
    AddHandle(confirmLabel_);
    AddHandle(action_);
    AddHandle(cancel_);
    AddHandle(wait_);
    header_->SetActive(true);
    detailBox_->SetActive(true);
    list_->SetActive(true);
    SetState(&CComboLibraryWindow::UpdateList);

    std::vector<ItemRef> local = CollectLocalCombos(player);
    if (download) {
        for (const ItemRef& item : local)
            localIdentities_.insert(ComboRecordCrc(item));
        RequestPage();
    } else {
        std::sort(local.begin(), local.end(), NewerFirst);
        for (const ItemRef& item : local)
            list_->AppendItem(ListItemRef(new CComboRow(&player, item, nullptr)));
    }
    SetActiveFaded(*pageArrows_, !list_->IsEmpty());
}

CComboLibraryWindow::~CComboLibraryWindow() = default;

bren::ref_object<CComboLibraryWindow> CComboLibraryWindow::Create(CPlayerBase& player, bool download)
{
    return bren::ref_object<CComboLibraryWindow>(new CComboLibraryWindow(player, download));
}

CComboRow* CComboLibraryWindow::Row(std::int32_t i)
{
    return i >= 0 && i < list_->GetCount() ? dynamic_cast<CComboRow*>(list_->GetItem(i).pointer()) : nullptr;
}

CComboRow* CComboLibraryWindow::GetCurrentRow() { return Row(list_->GetCurrentIndex()); }

void CComboLibraryWindow::RequestPage()
{
    list_->SetActive(false);
    wait_->FadeTo(255, 4);
    if (nextPage_ == -1) {
        wait_->SetText(LookupText("net_err_empty"), "large");
        SetState(&CComboLibraryWindow::UpdateResult);
        return;
    }
    OnlineFieldsRef fields(new OnlineFields{
        {"METHOD", "POST"},
        {"mode", "rgc"},
        {"type", "d"},
        {"hero", bren::FormatString("%d", GetPlayer().GetActiveHero().GetId())},
        {"page", bren::FormatString("%u", static_cast<unsigned>(nextPage_))},
    });
    // Pages go 0, 2, 3, ...: the service never serves page 1.
    nextPage_ = nextPage_ == 0 ? 2 : nextPage_ + 1;
    wait_->Send(fields);
    SetState(&CComboLibraryWindow::UpdateWait);
}

void CComboLibraryWindow::OpenConfirm()
{
    confirmPanel_.BroadcastFade(255, 4);
    list_->SetActive(false);
    action_->SetActive(true);
    cancel_->SetActive(false);
    const std::string verb = LookupText(std::string(download_ ? "down" : "up") + "load");
    confirmLabel_->SetText(
        FillTextFormatArgs(LookupText("_rgc_net"), {RecordOf(GetCurrentRow()->GetItem()).GetDisplayName(), verb}),
        "large");
    SetState(&CComboLibraryWindow::UpdateConfirm);
}

void CComboLibraryWindow::UpdateList()
{
    const std::uint32_t bits = ReadMenuCommands();
    const bool rows = !list_->IsEmpty();
    if (download_ && (bits & kCommandDown) && rows && list_->GetCurrentIndex() == list_->GetCount() - 1) {
        RequestPage();
        return;
    }
    if (bits & kCommandConfirm) {
        CComboRow* row = rows ? GetCurrentRow() : nullptr;
        if (row == nullptr) {
            PlaySe(kSeRefused);
        } else if (download_ && row->GetDuplicateState() == CComboRow::kDuplicate) {
            Refuse(FillTextFormatArgs(LookupText("_rgc_exist"), {RecordOf(row->GetItem()).GetDisplayName()}));
        } else if (const CComboItem* combo = AsCombo(row->GetItem()); !download_ && combo && combo->IsRegistered()) {
            Refuse(FillTextFormatArgs(LookupText("_rgc_reged"), {RecordOf(row->GetItem()).GetDisplayName()}));
        } else {
            OpenConfirm();
            PlaySe(kSeAccept);
        }
    } else if (bits & kCommandCancel) {
        BeginClose();
    } else if (bits & (kCommandPageBack | kCommandPageForward)) {
        if (rows)
            pager_.Turn(bits, CDescriptionPager::PageCount(GetCurrentRow()), *pageArrows_);
    } else if (rows && list_->HandleCursorKeys(bits, true)) {
        PlaySe(kSeCursor);
    }
}

void CComboLibraryWindow::BackToList()
{
    confirmPanel_.BroadcastFade(0, 4);
    action_->SetActive(false);
    cancel_->SetActive(false);
    list_->SetActive(true);
    SetState(&CComboLibraryWindow::UpdateList);
}

void CComboLibraryWindow::UpdateConfirm()
{
    const std::uint32_t bits = ReadMenuCommands();
    CGuiWidget* choice = confirmChoice_.GetActiveWidget();
    if ((bits & kCommandConfirm) && choice == action_.get()) {
        CComboRow* row = GetCurrentRow();
        const ItemRef item = row->GetItem();
        if (download_) {
            const std::string suffix = StoreComboRecord(GetPlayer().GetActiveHero(), item);
            row->SetDuplicateState(CComboRow::kDuplicate);
            Notify(FillTextFormatArgs(LookupText("_rgc_saved" + suffix), {RecordOf(item).GetDisplayName()}), 2);
            PlaySe(kSeDone);
            BackToList();
            PlaySe(kSeAccept);
            return;
        }
        OnlineFieldsRef fields(new OnlineFields{
            {"METHOD", "POST"},
            {"mode", "rgc"},
            {"type", "u"},
            {"hero", bren::FormatString("%d", GetPlayer().GetActiveHero().GetId())},
            {"data", UploadText(item)},
        });
        wait_->Send(fields);
        action_->FadeTo(0, 4);
        wait_->FadeTo(255, 4);
        SetState(&CComboLibraryWindow::UpdateWait);
        PlaySe(kSeAccept);
    } else if ((bits & kCommandConfirm) || (bits & kCommandCancel)) {
        BackToList();
        PlaySe(kSeBack);
    } else if (confirmChoice_.MoveActiveInList(bits, true)) {
        PlaySe(kSeCursor);
    }
}

void CComboLibraryWindow::UpdateWait()
{
    if (!wait_->IsDone())
        return;
    SetState(&CComboLibraryWindow::UpdateResult);
    NetRequestRef request = wait_->GetRequest();
    const CNetResponse response(request ? request->GetReply().GetBody() : std::string());
    wait_->Finish(GetNetMessage(response.resultFlags));
    if (response.resultFlags == ParseResultCode("err_empty")) {
        nextPage_ = -1;
        PlaySe(kSeRefused);
    } else if (response.resultFlags == kNetSuccess) {
        lastReplyGood_ = ApplyReply(response);
        PlaySe(lastReplyGood_ ? kSeDone : kSeRefused);
    } else {
        PlaySe(kSeRefused);
    }
}

bool CComboLibraryWindow::ApplyReply(const CNetResponse& response)
{
    if (!download_) {
        CComboRow* row = GetCurrentRow();
        if (CComboItem* combo = row ? AsCombo(row->GetItem()) : nullptr)
            combo->SetRegistered(true);
        GetPlayer().Save();
        return true;
    }
    const bren::ref_object<CItemList>& received = response.GetItemList();
    if (received.empty() || received->IsEmpty())
        return false;
    std::vector<ItemRef> items = AcceptDownloadedCombos(*received);
    if (items.empty())
        return false;
    std::sort(items.begin(), items.end(), NewerFirst);
    // A page may hold any number of combos: the newest ones are listed.
    if (items.size() > kMaxReplyRows)
        items.resize(kMaxReplyRows);
    for (const ItemRef& item : items) {
        AsCombo(item)->SetState(6);
        list_->AppendItem(ListItemRef(new CComboRow(&GetPlayer(), item, this)));
    }
    SetActiveFaded(*pageArrows_, !list_->IsEmpty());
    return true;
}

void CComboLibraryWindow::UpdateResult()
{
    const std::uint32_t bits = ReadMenuCommands();
    if (!(bits & kCommandConfirm))
        return;
    wait_->FadeTo(0, 4);
    if (lastReplyGood_ || download_) {
        if (!download_)
            confirmPanel_.BroadcastFade(0, 4);
        action_->SetActive(false);
        cancel_->SetActive(false);
        list_->SetActive(true);
        SetState(&CComboLibraryWindow::UpdateList);
    } else {
        action_->FadeTo(255, 4);
        SetState(&CComboLibraryWindow::UpdateConfirm);
    }
    PlaySe(kSeAccept);
}

void CComboLibraryWindow::DrawOverlays()
{
    if (!list_->IsEmpty())
        pager_.DrawKeepingIndex(GetCurrentRow(), *detailBox_);
}

} // namespace thv
