#pragma once
// The bulletin-board window's notice label, which shows the board's notices one at a time, and
// its message list, whose look follows where the window's focus is.
#include <cstdint>
#include <deque>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/gfx/sprite.h"
#include "game/online/bbs.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/widgets/widgets.h"

namespace thv {

class CBbsNoticeLabel : public CGuiLabel {
public:
    static constexpr std::uint8_t kFadeSteps = 20;
    static constexpr std::uint8_t kHoldFrames = 60;

    CBbsNoticeLabel(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

    // At the back of the queue; into an empty queue it shows at once, fading in.
    void Queue(const BbsMessageRef& message);
    void Update() override;
    void DrawContent() override;

    std::size_t GetQueued() const { return queue_.size(); }
    std::uint8_t GetPhase() const { return phase_; }
    std::uint8_t GetStep() const { return step_; }

private:
    void Show(const CBbsMessage& message);

    std::deque<BbsMessageRef> queue_;
    std::uint8_t phase_ = 0;
    std::uint8_t step_ = 0;
    std::uint8_t hold_ = 0;
};

class CBbsMessageList : public CGuiList {
public:
    CBbsMessageList(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

    // 0 the focus is elsewhere, 1 on the list, 2 browsing rows; the same mode again does nothing.
    void SetMode(std::int32_t mode);
    std::int32_t GetMode() const { return mode_; }
    // Passed on to the linked widget (the notice label).
    void SetActive(bool on) override;
    void Link(const bren::ref_object<CGuiWidget>& widget) { linked_ = widget; }
    void Update() override;

    // The name of the plain cursor's generated texture: white, the own cursor's size.
    static std::string PlainCursorName(std::int32_t width, std::int32_t height);
    const CGuiHighlight& GetListHighlight() const { return highlight_; }

protected:
    void OnDrawBegin(std::int32_t) override;

private:
    void UseCursor(const bren::CSprite2D& sprite);

    std::int32_t mode_ = -1;
    CGuiHighlight highlight_;
    bren::CSprite2D ownCursor_;
    bren::CSprite2D plainCursor_;
    bren::ref_object<CGuiWidget> linked_;
};

} // namespace thv
