#pragma once
// Short one-line notices shown one at a time in a framed box that slides in from the left edge,
// rests near the middle of the screen and slides out to the right.
#include <cstdint>
#include <list>
#include <optional>
#include <string>

#include "game/player/seat_display.h"
#include "game/ui/hud/hud_part.h"
#include "game/ui/widgets/widgets.h"

namespace thv {

class CNoticeQueue : public CHudPart {
public:
    // Flag bits of a notice (the seat display's).
    static constexpr std::int32_t kDropDuplicate = CSeatDisplay::kNoticeDropDuplicate;
    static constexpr std::int32_t kFirst = CSeatDisplay::kNoticeFirst;

    enum class Phase { Idle, Entering, Shown, Leaving };

    struct Notice {
        std::string text; // Shift-JIS, final
        std::int32_t sound = 0;
        std::int32_t flags = 0;
    };

    // Without the HUD's registered "large" font there is no label: notices then wait.
    CNoticeQueue();

    // False when the notice was dropped as a duplicate of the newest one.
    bool Add(const std::string& text, std::int32_t sound, std::int32_t flags);
    // -1 removes every notice, any other mask those whose flags share a bit with it; a notice at
    // rest or leaving goes in any case.
    void Clear(std::int32_t mask);
    // The notice being shown counts until it has left.
    bool IsEmpty() const { return notices_.empty(); }

    void Update() override;
    // The arguments are not used.
    void Draw(int x, int y) override;

    Phase GetPhase() const { return phase_; }
    const std::list<Notice>& GetNotices() const { return notices_; }
    bool HasLabel() const { return label_.has_value(); }
    CGuiLabel& GetLabel() { return *label_; }

private:
    void StartEntering();

    std::list<Notice> notices_;
    std::optional<CGuiLabel> label_;
    Phase phase_ = Phase::Idle;
    std::int32_t shown_ = 0;
};

} // namespace thv
