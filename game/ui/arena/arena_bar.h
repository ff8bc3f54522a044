#pragma once
// One fighter's plate on the arena display: where it stands, its side, the flash after a hit
// and how full its hit-point bar is. The plate outlives its fighter safely: the registered
// reference then reads empty and the bar is left empty.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/core/ref_object.h"

namespace bren {
class CTextureHandle;
}

namespace thv {

class CActor;

// A loaded texture's pixel size; 0 by 0 when it has none.
void ArenaTextureSize(const bren::CTextureHandle& texture, std::int32_t& width, std::int32_t& height);

class CArenaBar {
public:
    static constexpr std::uint8_t kFlashStart = 250;
    static constexpr std::uint8_t kFlashStep = 10;

    CArenaBar(const bren::ref_entry<CActor>& fighter, std::int32_t x, std::int32_t y, std::int32_t side);
    ~CArenaBar();
    CArenaBar(const CArenaBar&) = delete;
    CArenaBar& operator=(const CArenaBar&) = delete;

    // A hit (a loss of hit points) lights the overlay; a hit during a flash restarts it.
    void Flash() { flash_ = kFlashStart; }
    // Once a frame: the overlay fades out in 25 frames.
    void Step()
    {
        if (flash_ != 0)
            flash_ = static_cast<std::uint8_t>(flash_ - kFlashStep);
    }
    std::uint8_t GetFlash() const { return flash_; }
    // Current over maximum hit points; 0 when the fighter is gone or its maximum is below 1.
    float GetFill() const;
    std::int32_t GetX() const { return x_; }
    std::int32_t GetY() const { return y_; }
    std::int32_t GetSide() const { return side_; }
    const bren::ref_entry<CActor>& GetFighter() const { return fighter_; }
    // The side's images: "arg_g.tml"/"arg_s.tml" and "durbar_w.tml"/"durbar_r.tml".
    std::string GetPlateImage() const { return side_ == 1 ? "arg_s.tml" : "arg_g.tml"; }
    std::string GetBarImage() const { return side_ == 1 ? "durbar_r.tml" : "durbar_w.tml"; }
    // The plate, the flash, the name and the HP bar at the plate's place of the virtual screen.
    // The images are loaded on the first draw, so a headless battle never loads them.
    void Draw();

private:
    struct Images;

    bren::ref_entry<CActor> fighter_;
    std::int32_t x_;
    std::int32_t y_;
    std::int32_t side_;
    std::uint8_t flash_ = 0;
    std::unique_ptr<Images> images_;
};

// The remaining round time as the display shows it ("%d:%02d", minutes and seconds), the frames
// taken at 33.333332 ms each: 1800 -> "1:00", 1799 -> "0:59".
std::string FormatArenaTime(std::int32_t frames);

} // namespace thv
