#pragma once
// The title screen: the title map running behind the logo and its pulsing glow, a two-entry
// menu drawn as pictures ("start" leads to the user select, "quit" ends the game), the version
// text in the lower right corner and the title music.
#include <climits>
#include <cstdint>

#include "framework/app/input_device.h"
#include "framework/core/ref_object.h"
#include "framework/sound/sound_handle.h"
#include "game/scenes/field_task.h"
#include "game/ui/widgets/gui_images.h"
#include "game/ui/widgets/widgets.h"
#include "game/ui/windows/game_task.h"

namespace thv {

// A level swinging between two values frame by frame, back and forth with bounce.
struct CPulseFader {
    std::int32_t repeatLimit = INT_MAX; // INT_MAX: endless
    std::int32_t repeatCount = 0;
    bool bounce = true;
    std::uint8_t level = 0;
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    std::int32_t frame = 0;
    std::int32_t length = 0;

    void Restart(std::uint8_t from, std::uint8_t to, std::int32_t length, std::int32_t frame);
    void Advance();
};

class CTitleTask : public CFieldTask, public CSpriteHolder {
public:
    // Enters title01.mpml and starts "title.ogg"; throws what entering the map throws.
    CTitleTask();
    ~CTitleTask() override;

    DWORD TitleStep();
    void Decide();
    bool HasOverlay() override { return true; }
    void DrawOverlay() override;

    const CGuiImage& GetBaseLogo() const { return *baseLogo_; }
    CGuiImage& GetGlowLogo() { return glow_; }
    const CPulseFader& GetPulse() const { return pulse_; }
    const CSpriteHolder& GetMenu() const { return menu_; }
    CGuiPicture& GetPanel() { return panel_; }
    const bren::SoundHandle& GetMusicFade() const { return musicFade_; }
    bool IsDecided() const { return decided_; }

private:
    bren::CInputDevice input_;
    CGuiImage glow_;
    bren::ref_object<CGuiImage> baseLogo_;
    CPulseFader pulse_;
    CSpriteHolder menu_;
    bren::ref_object<CGuiLabel> entries_[2];
    CGuiPicture panel_;
    bren::SoundHandle music_;
    bren::SoundHandle musicFade_;
    bool decided_ = false;
};

} // namespace thv
