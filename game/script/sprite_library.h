#pragma once
// The script library "sprite": images, faders and texts that a script puts on the screen-object
// list named by g_sprite, placed, sized, cropped and coloured, and moved or faded over frames.
// Moves and fades get ids of the calling script state, so sys.wait can wait for them; their
// screen object steps them, not the state.
#include <cstdint>
#include <string>

#include "game/ui/widgets/screen_objects.h"

namespace bren {
class CLuaState;
}

namespace thv {

bool OpenSpriteLibrary(bren::CLuaState& state);

// The texture-load value of load and fader: 2 without options; with them 2 for "low", else 1,
// plus 0x80 unless they ask for "compress".
DWORD ScreenLoadOption(const std::string* options);
// A blend mode by its script name; -2 for any other text.
int BlendModeFromName(const std::string& name);

// The progress of a move or fade: t runs from t0 to t1 as the counter runs up to the total.
struct ScreenProgress {
    explicit ScreenProgress(std::int32_t frames) : total(frames) {}
    // One step: the counter up by one while below the total, else held at it with t at t1.
    void Advance();
    bool AtEnd() const { return counter == total; }

    float t = 0.0f;
    float t0 = 0.0f;
    float t1 = 1.0f;
    std::int32_t counter = 0;
    std::int32_t total;
};

// Moves its object linearly from where it stood when attached to the target, one step per
// update; the last step puts it exactly on the target and finishes the action.
class CScreenMoveAction : public CScreenAction {
public:
    CScreenMoveAction(float x, float y, std::int32_t frames) : progress_(frames), targetX_(x), targetY_(y) {}
    void Start(CScreenObject& object) override;
    void Step(CScreenObject& object) override;

private:
    ScreenProgress progress_;
    float startX_ = 0.0f;
    float startY_ = 0.0f;
    float targetX_;
    float targetY_;
};

// Colours its object linearly from one ARGB value to another. Each step shows the colour of the
// progress before it, so the end colour shows in step n + 1; the action finishes after the draw
// of that frame. Over 0 frames the end colour shows at once.
class CScreenFadeAction : public CScreenAction {
public:
    CScreenFadeAction(D3DCOLOR from, D3DCOLOR to, std::int32_t frames);
    void Start(CScreenObject& object) override;
    void Step(CScreenObject& object) override;
    void AfterDraw(CScreenObject& object) override;

    // The colour of the channels start + t * (end - start).
    D3DCOLOR ColourAt(float t) const;

private:
    ScreenProgress progress_;
    float from_[4]; // red, green, blue, alpha in 0..1
    float to_[4];
    bool finished_ = false;
};

} // namespace thv
