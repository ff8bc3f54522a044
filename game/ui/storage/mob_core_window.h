#pragma once
// The mob-core editor: lists the current hero's mob cores (bag first, then the depot's, sorted by
// enemy) and lets the player change a core's key in a small dialog or edit its AI rules in the
// AI editor, which this window hosts and runs itself. The list builder serves the selection of
// mob cores elsewhere too.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/item/item_list.h"
#include "game/ui/aiedit/ai_edit_window.h"
#include "game/ui/widgets/item_rows.h"
#include "game/ui/widgets/text_box.h"
#include "game/ui/windows/script_window.h"

namespace thv {

// A row of a mob-core list: the core's name padded to 20 columns and its key when it has one;
// light blue when its AI has rules.
class CMobCoreItem : public CItemSlotRow {
public:
    static constexpr std::uint32_t kWithRules = 0x80C0FF;

    using CItemSlotRow::CItemSlotRow;
    static ListItemRef Create(CPlayerBase* player);
    ListItemRef Clone() const override;
    void Refresh() override;
    std::uint32_t GetTextColour() const { return textColour_; }

private:
    std::uint32_t textColour_ = kWhite;
};

// What a selecting window accepts of the cores (its first test).
using MobCoreTest = std::function<bool(const ItemRef&)>;

// Appends the source's mob cores to the target: with rulesOnly those whose AI has rules, with a
// test those it accepts.
void AddMobCores(const CItemList& source, CItemList& target, bool rulesOnly, const MobCoreTest* accept);
// The current hero's cores of the bag, then of the depot, stably sorted by their kind record's
// sort key, shown in the list view. A selecting test lists only cores with rules it accepts.
void BuildMobCoreList(CPlayerBase& player, CGuiListView& list, const MobCoreTest* accept);

class CMobCoreEditWindow : public CScriptWindow {
public:
    static constexpr std::int32_t kKeyLimit = 12;

    explicit CMobCoreEditWindow(CPlayerBase& player);
    ~CMobCoreEditWindow() override;
    static bren::ref_object<CMobCoreEditWindow> Create(CPlayerBase& player);

    // States.
    void OnList();
    void OnKeyDialog();
    void OnAiEditor();

    void Draw(std::int32_t x, std::int32_t y) override;

    CGuiListView& GetList() { return *list_; }
    CGuiTextBox& GetKeyBox() { return *keyBox_; }
    CGuiButton& GetAgree() { return *agree_; }
    CGuiButton& GetCancel() { return *cancel_; }
    CGuiPageArrows& GetPageArrows() { return *pageArrows_; }
    const CSpriteHolder& GetKeyDialog() const { return keyDialog_; }
    const bren::ref_object<CAiEditWindow>& GetAiEditor() const { return aiEditor_; }
    std::int32_t GetPage() const { return pager_.GetPage(); }
    // The page the current row shows: a cursor move keeps the index, and a row with fewer pages
    // shows its last one.
    std::int32_t GetShownPage() { return pager_.ShownPage(CurrentRow()); }

protected:
    void DrawOverlays() override;

private:
    CItemSlotRow* CurrentRow();
    void CloseKeyDialog();

    CDescriptionPager pager_;
    bren::ref_object<CGuiPageArrows> pageArrows_;
    bren::ref_object<CGuiLabel> descriptionBox_;
    bren::ref_object<CGuiListView> list_;
    CSpriteHolder listPage_;
    bren::ref_object<CGuiTextBox> keyBox_;
    bren::ref_object<CGuiButton> agree_;
    bren::ref_object<CGuiButton> cancel_;
    CSpriteHolder keyDialog_;
    bren::ref_object<CAiEditWindow> aiEditor_;
};

} // namespace thv
