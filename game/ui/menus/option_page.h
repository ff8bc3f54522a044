#pragma once
// The pause menu's options page: one left/right selector row per option of the player's first
// option set. Every change is stored and applied at once (the volumes reach the sound manager,
// the tree switch the renderer); closing the page stores nothing more.
#include <cstdint>
#include <string>

#include "game/ui/menus/pause_pages.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/widgets/widgets.h"

namespace thv {

class COptionPage;
class COptionRow;
class COptionSettings;

struct OptionEntry {
    const char* key;
    void (*apply)(COptionRow& row);
    void (*initialise)(COptionRow& row);
    void (*confirm)(COptionRow& row); // none of the options has one
};

// The fourteen options in page order.
const OptionEntry* GetOptionEntries();
constexpr std::int32_t kOptionEntryCount = 14;

class COptionRow : public CGuiListItem {
public:
    COptionRow(COptionPage& page, const OptionEntry& entry, std::int32_t width);

    std::int32_t GetWidth() const override { return selector_.GetWidth(); }
    std::int32_t GetHeight() const override { return selector_.GetHeight(); }
    void Draw(std::int32_t x, std::int32_t y, const RECT* clip) override;
    void SetAlpha(std::uint8_t alpha) override { selector_.SetAlpha(alpha); }
    void OnSelect() override;
    void OnDeselect() override;
    void Update() override { selector_.RaiseEvent(CGuiWidget::EVENT_UPDATE); }

    CGuiSelector& GetSelector() { return selector_; }
    const OptionEntry& GetEntry() const { return *entry_; }
    // Option set 0 of the page's player, read anew every time.
    COptionSettings& GetOptions() const;
    std::int32_t GetIndex() const { return selector_.index; }
    std::int32_t GetChoiceCount() const { return static_cast<std::int32_t>(selector_.GetChoices().size()); }

private:
    COptionPage* page_;
    CGuiSelector selector_;
    const OptionEntry* entry_;
};

// The row's position as a percentage step (0..100); 1 or 0 for a switch; the position itself.
std::int32_t OptionPercentApply(const COptionRow& row);
std::int32_t OptionToggleValue(const COptionRow& row);
std::int32_t OptionIndexValue(const COptionRow& row);
void OptionSliderInit(COptionRow& row);
void OptionToggleInit(COptionRow& row);
void OptionChoiceInit(COptionRow& row);

class COptionPage : public CStatePage<COptionPage> {
public:
    explicit COptionPage(CPauseMenu& owner);
    ~COptionPage() override;

    void HandleInput();
    void Cancel();

    CGuiList& GetList() { return list_; }
    COptionRow& GetRow(std::int32_t i) { return dynamic_cast<COptionRow&>(*list_.GetItem(i)); }

private:
    CGuiList list_;
};

} // namespace thv
