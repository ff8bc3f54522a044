#pragma once
// The monster dictionary: every enemy of "enm.tbl" on one of four pages by its monster type, the
// chosen enemy's model turning in a 3D view and a detail page that reveals more as the player
// meets and defeats the enemy. What was met and defeated comes from the player's enemy log,
// which the window only reads.
#include <array>
#include <cstdint>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/glyph_cache.h"
#include "game/data/enemy_tables.h"
#include "game/player/player.h"
#include "game/player/player_records.h"
#include "game/ui/hud/model_view.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/windows/script_window.h"

namespace thv {

// The page of an enemy: its monster type, 1 to 4.
std::uint8_t MonsterTypeOf(const CEnemyRecord& record);
// Where the model stands in the preview.
D3DXVECTOR3 ModelOffsetOf(const CEnemyRecord& record);

class CDictionaryRow : public CGuiTextItem {
public:
    // entry: the player's log entry of the enemy, empty when never met; position counts from 1.
    CDictionaryRow(const CEnemyRecord& record, const bren::ref_object<CEnemyLogEntry>& entry, std::int32_t position);

    const CEnemyRecord& GetRecord() const { return record_; }
    const CEnemyLogEntry* GetEntry() const { return entry_.empty() ? nullptr : entry_.get(); }
    // Met, and for type 3 and 4 that is enough; type 2 needs 5 kills, the others 10.
    bool IsKnown() const;

private:
    CEnemyRecord record_;
    bren::ref_object<CEnemyLogEntry> entry_;
};

using DictionaryRowRef = bren::ref_object<CDictionaryRow>;

class CDictionaryWindow : public CScriptWindow {
public:
    static constexpr std::int32_t kPageCount = 4;
    static constexpr std::int32_t kColumnStep = 115;
    static constexpr std::int32_t kRowStep = 12;

    explicit CDictionaryWindow(CPlayerBase& player);
    ~CDictionaryWindow() override;

    static bren::ref_object<CDictionaryWindow> Create(CPlayerBase& player);

    // Binds the shared vertex buffer for the model view, then draws the main group and the page.
    void Draw(std::int32_t x, std::int32_t y) override;

    void OnStart();
    void OnTypes();
    void OnList();
    void OnClose();

    CGuiSelector& GetSelector() { return *selector_; }
    CGuiList& GetList() { return *list_; }
    CGuiLabel& GetDescriptionBox() { return *box_; }
    // Null when none could be made.
    CGuiModelView* GetModelView() const { return view_.empty() ? nullptr : view_.get(); }
    const std::vector<DictionaryRowRef>& GetPage(std::int32_t i) const { return pages_[static_cast<std::size_t>(i)]; }
    // The row under the list's cursor, null for an empty list.
    CDictionaryRow* CurrentRow() const;

    // The texts of the detail page of a row, each with its column and row (the resistances and
    // the "?%" run at their own x offsets); what DrawOverlays draws.
    struct DetailText {
        std::int32_t column;
        std::int32_t row;
        std::int32_t dx;
        std::string text;
        std::uint32_t colour;
    };
    static std::vector<DetailText> DetailTexts(const CDictionaryRow& row);

    // The rows of the enemies of one monster type, in order number with equal numbers in table
    // order, numbered from 1, each with its log entry when there is one.
    static std::vector<DictionaryRowRef> BuildPage(const CPlayerBase::EnemyLog& log,
                                                   const std::vector<CEnemyRecord>& records, std::uint8_t type);

protected:
    void DrawOverlays() override;

private:
    void RefreshList();
    void ShowModel();
    void ClearModel();
    void PlaceModel(const D3DXVECTOR3& at);

    bren::ref_object<CGuiModelView> view_;
    bren::ref_object<CGuiLabel> box_;
    bren::ref_object<CGuiSelector> selector_;
    bren::ref_object<CGuiList> list_;
    std::array<std::vector<DictionaryRowRef>, kPageCount> pages_;
    bren::ref_object<bren::CTextSprite> text_;
};

} // namespace thv
