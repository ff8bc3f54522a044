#pragma once
// The pause menu's AI edit page: the current hero's partners whose rules the player may edit; a
// confirmed row opens the AI editor over the page, and when the player leaves the editor the
// partner's brain is rebuilt from the rules and the page closes.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/player/hero.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/aiedit/ai_edit_window.h"
#include "game/ui/menus/pause_pages.h"

namespace thv {

// A partner row: the entry's name and the hero id its key reads as.
class CAiEditRow : public CGuiTextItem {
public:
    // A key that is no number carries no hero.
    static constexpr std::int32_t kNoHero = -1;

    CAiEditRow(const std::string& text, std::int32_t id) : CGuiTextItem(text, 0, 0), id_(id) {}
    std::int32_t GetId() const { return id_; }

private:
    std::int32_t id_;
};

// The lines on a hero the editor shows beside its name: job and level, weapon, ring.
std::vector<std::string> HeroSummaryLines(CHero& hero);

class CAiEditPage : public CStatePage<CAiEditPage> {
public:
    explicit CAiEditPage(CPauseMenu& owner);
    ~CAiEditPage() override;

    void Render() override;
    void HandleInput();
    void WaitForEditor();

    CGuiLabel& GetHeader() const { return *header_; }
    CGuiList& GetList() const { return *list_; }
    const bren::ref_object<CAiEditWindow>& GetEditor() const { return editor_; }
    const RosterRef& GetEntry() const { return entry_; }

private:
    bren::ref_object<CGuiLabel> header_;
    bren::ref_object<CGuiList> list_;
    bren::ref_object<CAiEditWindow> editor_;
    RosterRef entry_;
};

} // namespace thv
