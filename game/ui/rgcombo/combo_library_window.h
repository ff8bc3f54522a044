#pragma once
// The combo library: exchanges the current hero's registered combos with the online service.
// Download mode lists the service's combos page by page and keeps a chosen one; upload mode lists
// the hero's own combos, newest first, and sends a chosen one. Combos the player already holds
// are told apart by their identity; combos that went to or came from the service are not sent.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/item/item.h"
#include "game/item/item_list.h"
#include "game/online/net_wait_window.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/widgets/item_rows.h"
#include "game/ui/windows/script_window.h"

namespace thv {

class CComboLibraryWindow;
class CNetResponse;

// The entries of a downloaded item list that are registered combos of sane size, in list order;
// anything else is logged and dropped, so a reply cannot add equipment or money.
std::vector<ItemRef> AcceptDownloadedCombos(const CItemList& list);

// A combo row: the name, date and author in columns. A server row (with an owner) is light blue
// when the player holds its combo; a local row is grey once its combo went to the service.
class CComboRow : public CItemSlotRow {
public:
    static constexpr std::uint32_t kHeld = 0x80C0FF;
    static constexpr std::uint32_t kUploaded = 0x808080;
    enum : std::uint8_t { kUnknown = 0, kDuplicate = 1, kNew = 255 };

    CComboRow(CPlayerBase* player, const ItemRef& item, CComboLibraryWindow* owner);
    ListItemRef Clone() const override;
    void Refresh() override;

    CComboLibraryWindow* GetOwner() const { return owner_; }
    std::uint32_t GetIdentity() const { return identity_; }
    std::uint8_t GetDuplicateState() const { return duplicate_; }
    void SetDuplicateState(std::uint8_t state) { duplicate_ = state; }
    std::uint32_t GetTextColour() const { return textColour_; }

private:
    CComboLibraryWindow* owner_;
    std::uint32_t identity_;
    std::uint8_t duplicate_ = kUnknown;
    std::uint32_t textColour_ = kWhite;
};

class CComboLibraryWindow : public CScriptWindow {
public:
    CComboLibraryWindow(CPlayerBase& player, bool download);
    ~CComboLibraryWindow() override;
    static bren::ref_object<CComboLibraryWindow> Create(CPlayerBase& player, bool download);

    // States.
    void UpdateList();
    void UpdateConfirm();
    void UpdateWait();
    void UpdateResult();

    void RequestPage();
    void OpenConfirm();
    bool ApplyReply(const CNetResponse& response);
    CComboRow* GetCurrentRow();

    bool IsDownload() const { return download_; }
    bool HoldsIdentity(std::uint32_t identity) const { return localIdentities_.count(identity) != 0; }
    std::int32_t GetNextPage() const { return nextPage_; }
    std::int32_t GetDetailPage() const { return pager_.GetPage(); }
    CGuiList& GetList() { return *list_; }
    CComboRow* Row(std::int32_t i);
    CNetWaitWindow& GetWaitWindow() { return *wait_; }
    CGuiLabel& GetConfirmLabel() { return *confirmLabel_; }
    CGuiLabel& GetHeader() { return *header_; }

protected:
    void DrawOverlays() override;

private:
    void BackToList();

    bool download_;
    CDescriptionPager pager_;
    bren::ref_object<CGuiLabel> detailBox_;
    bren::ref_object<CGuiPageArrows> pageArrows_;
    bren::ref_object<CGuiLabel> header_;
    bren::ref_object<CGuiList> list_;
    bren::ref_object<CGuiLabel> confirmLabel_;
    bren::ref_object<CGuiButton> action_;
    bren::ref_object<CGuiButton> cancel_;
    bren::ref_object<CNetWaitWindow> wait_;
    CSpriteHolder confirmPanel_;
    CSpriteHolder confirmChoice_;
    std::set<std::uint32_t> localIdentities_;
    std::int32_t nextPage_ = 0;
    bool lastReplyGood_ = false;
};

} // namespace thv
