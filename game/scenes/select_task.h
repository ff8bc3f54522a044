#pragma once
// The base of the front-end scenes that pick one entry from a row of 48 x 48 icons (the chapter
// and character selects): an emblem, a title and description, the icon strip with its scroll
// arrows, a help ticker and the black cover of the fades. The base runs the fade in, the cursor
// over at most seven visible icons, decide and cancel, and the fade out; derived scenes fill the
// row and hook in. Beside it the icon with a pulsing "new" or "clear" badge.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/scenes/front_scene.h"
#include "game/ui/widgets/gui_images.h"
#include "game/ui/widgets/widgets.h"

namespace thv {

class CGuiBadgeImage : public CGuiImage {
public:
    // The badge shows only for the names "new" and "clear" (their ".tml" images).
    CGuiBadgeImage(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const std::string& image,
                   const std::string& badge);
    void DrawContent() override;

    bool HasBadge() const { return hasBadge_; }
    const std::string& GetBadgeName() const { return badgeName_; }
    // The pulse factor of the badge's alpha: 255 down to 128 over 30 drawn frames and back.
    std::uint8_t GetPulse() const { return pulse_.Value(); }

private:
    bren::CSprite2D badge_;
    std::string badgeName_;
    bool hasBadge_ = false;
    CGuiLoopRange<std::uint8_t> pulse_;
};

class CSelectTask : public CFrontScene<CSelectTask> {
public:
    static constexpr std::int32_t kVisibleIcons = 7;
    static constexpr std::int32_t kIconSize = 48;

    // The emblem's images are name + "_bg", "_emblem" and "_str".
    explicit CSelectTask(const std::string& emblemName);
    ~CSelectTask() override;

    // Sizes and places title, description, strip and ticker and adds them to the widget list.
    void Layout();
    void AddItem(const bren::ref_object<CGuiWidget>& item) { items_.push_back(item); }
    std::int32_t GetCurrentIndex() const { return cursor_ + scroll_; }
    // The description is wrapped at 40 bytes a line.
    void SetInfo(const std::string& title, const std::string& text);
    // Starts the fade in once the row is complete.
    void Begin();

    // The frame: input, widget updates, arrows, OnUpdate, then the update state.
    DWORD Step();
    bool Update() override;
    void DrawScene();

    // The icon-row input.
    DWORD UpdateList();
    // Update states a derived scene installs: its sub-input (answers 8), and the finish (12).
    DWORD SubInputState();
    DWORD FinishState();

    // Hooks.
    virtual void UpdateSubInput() {}
    virtual void OnUpdate() {}
    virtual void OnListInput() {}
    virtual void OnDraw() {}
    virtual void OnFinish() {}
    virtual void OnCursorMoved() {}
    // Decide (0x10) or cancel (0x20): sound, the chosen index (-1 cancelled), the fade to black.
    virtual void OnDecide(std::uint32_t bits);

    std::int32_t GetCursor() const { return cursor_; }
    std::int32_t GetScroll() const { return scroll_; }
    std::int32_t GetChosen() const { return chosen_; }
    const std::vector<bren::ref_object<CGuiWidget>>& GetItems() const { return items_; }
    CGuiEmblem& GetEmblem() { return emblem_; }
    CGuiTickerLabel& GetHelp() { return help_; }
    CGuiLabel& GetTitle() { return title_; }
    CGuiLabel& GetDescription() { return description_; }
    CGuiLabel& GetStrip() { return strip_; }
    CGuiPageArrows& GetArrows() { return arrows_; }

protected:
    void ListState() { SetState(&CSelectTask::UpdateList); }

private:

    CGuiEmblem emblem_;
    CGuiTickerLabel help_;
    CGuiLabel title_;
    CGuiLabel description_;
    CGuiPageArrows arrows_;
    CGuiLabel strip_;
    std::int32_t cursor_ = 0;
    std::int32_t scroll_ = 0;
    std::vector<bren::ref_object<CGuiWidget>> items_;
    std::int32_t chosen_ = -1;
    bool begun_ = false;
};

} // namespace thv
