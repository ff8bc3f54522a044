#pragma once
// The script timer of a player: one count-down of frames set by event scripts, shown as
// MM:SS:hh in silver digits in the middle of the upper screen, running its script at zero. Also
// the glyph table of the silver digit texture, which the number panels and damage numbers share.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/gfx/sprite.h"
#include "game/ui/hud/hud_part.h"

namespace bren {
class CScriptChunk;
}

namespace thv {

class CPlayerBase;

struct CHudGlyph {
    std::int32_t u;
    std::int32_t v;
    std::int32_t width;
    std::int32_t height;
};

// Glyphs 0 to 9 are the digits, 10 the colon, 11 to 14 the labels of the combo hit count, the
// combo damage, the experience and the ability points gained, 15 a label the HUD does not use.
class CHudGlyphTable {
public:
    static constexpr int kColon = 10;
    static constexpr int kCount = 16;
    // Null outside 0..15.
    static const CHudGlyph* Get(int index);
    // Draws the glyph from its rectangle at its size (virtual screen); nothing for a bad index.
    static void Draw(bren::CSprite2D& sprite, int index, float x, float y);
};

class CHudTimer : public CHudPart {
public:
    enum class Phase { None, Counting, Suspended };

    // The owner runs the script; null runs none.
    explicit CHudTimer(CPlayerBase* owner);
    ~CHudTimer() override;

    // Replaces any timer: `frames` to go, the script text (source or a ".lua" name).
    void Create(std::int32_t frames, const std::string& script, bool suspended);
    void Delete();
    void Suspend();
    void Resume();
    // The frames left: -1 without a timer, 0 once it fired (or what it fell to).
    std::int32_t GetRest() const { return remaining_; }
    void GetRestSep(std::int32_t& minutes, std::int32_t& seconds, std::int32_t& hundredths) const;
    Phase GetPhase() const { return phase_; }

    void Update() override;
    // The arguments are not used: the timer has its own place.
    void Draw(int x, int y) override;

private:
    CPlayerBase* owner_;
    bren::CSprite2D digits_;
    bren::ref_object<bren::CScriptChunk> script_;
    std::int32_t remaining_ = -1;
    Phase phase_ = Phase::None;
};

} // namespace thv
