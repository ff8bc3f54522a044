#pragma once
// The window that keeps a combo just logged in practice: it shows the combo's details, takes a
// name and a comment into the record as they are typed, and files the combo (save) or drops it
// (delete, cancel).
#include <cstdint>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/item/info_panel.h"
#include "game/item/item.h"
#include "game/ui/widgets/gui_images.h"
#include "game/ui/widgets/text_box.h"
#include "game/ui/windows/script_window.h"

namespace thv {

class CComboSaveWindow : public CScriptWindow {
public:
    static constexpr std::int32_t kNameLimit = 18;
    static constexpr std::int32_t kCommentLimit = 256;

    CComboSaveWindow(CPlayerBase& player, const ItemRef& item);
    ~CComboSaveWindow() override;
    static bren::ref_object<CComboSaveWindow> Create(CPlayerBase& player, const ItemRef& item);

    void UpdateEdit();
    void Update() override;
    void Draw(std::int32_t x, std::int32_t y) override;
    // Open until its closing fade has run.
    bool IsOpen() const { return !IsFinished(); }

    const ItemRef& GetItem() const { return item_; }
    CGuiTextBox& GetNameBox() { return *nameBox_; }
    CGuiTextBox& GetCommentBox() { return *commentBox_; }
    const CGuiPicture& GetBackdrop() const { return backdrop_; }
    std::int32_t GetDetailPage() const { return page_; }
    std::int32_t GetDetailPageCount() const { return static_cast<std::int32_t>(pages_.size()); }
    void SetDetailPage(std::int32_t page) { page_ = page; }
    std::int32_t GetFocusIndex();

protected:
    void DrawOverlays() override;

private:
    void Close(bool fadeBackdrop);
    void FollowBoxes();

    ItemRef item_;
    CGuiPicture backdrop_;
    std::vector<InfoPanelRef> pages_;
    std::int32_t page_ = 0;
    CDescriptionPager pager_;
    bren::ref_object<CGuiLabel> detailBox_;
    bren::ref_object<CGuiPageArrows> pageArrows_;
    bren::ref_object<CGuiTextBox> nameBox_;
    bren::ref_object<CGuiTextBox> commentBox_;
    bren::ref_object<CGuiButton> save_;
    bren::ref_object<CGuiButton> delete_;
    CSpriteHolder focus_;
};

} // namespace thv
