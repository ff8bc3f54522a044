#pragma once
// A request for one full-screen zoom blur: the screen layer draws the captured picture over the
// screen, enlarged by `scale` about `centre` and tinted with `colour`, while the blur action
// that made the request fades that colour out. Shared through counted references by the action
// and the layer; the camera's and the player's blur actions and the characters' "Blur" make them.
#include <cstdint>

#include "framework/core/ref_object.h"

namespace thv {

// The defaults of the script functions that make blurs.
inline constexpr float kBlurDefaultScale = 1.05f;
inline constexpr std::uint32_t kBlurDefaultColour = 0x80FFFFFFu;
inline constexpr float kBlurDefaultCentre = 0.5f;

// The part of the captured picture, in texture co-ordinates (0 to 1, left to right and top to
// bottom), that the overlay stretches over the screen.
struct CBlurWindow {
    float left = 0.0f;
    float top = 0.0f;
    float right = 1.0f;
    float bottom = 1.0f;
};

class CBlurRequest {
public:
    // `centre` points at x then y.
    CBlurRequest(float scale, std::uint32_t colour, const float* centre);

    // Whether the overlay has met this request before; from now on it has.
    bool TestAndSetStarted();
    // The window 1/scale as wide and high as the picture that keeps `centre` in place.
    CBlurWindow GetTextureWindow() const;

    float scale;
    std::uint32_t colour; // ARGB
    float centre[2];
    bool started = false;
};

using BlurRequestRef = bren::ref_object<CBlurRequest>;

// The fade of a blur action: the request's colour holds for frame count + 1 steps (none for a
// negative count), then in ten steps runs to the same colour with alpha 0.
class CBlurFade {
public:
    CBlurFade(const BlurRequestRef& request, std::int32_t frameCount);

    // One step of the action; true once the tenth fade step has written alpha 0.
    bool Step();
    bool IsDone() const { return fadeStep_ >= kFadeSteps; }
    const BlurRequestRef& GetRequest() const { return request_; }

    static constexpr int kFadeSteps = 10;

private:
    BlurRequestRef request_;
    float start_[4]; // a, r, g, b in 0..1
    float end_[4];
    std::int32_t counter_;
    int fadeStep_ = 0;
};

// A colour component of 0..1 as a byte: 255 from 1 up, 0 from 0 down, else rounded.
std::uint8_t BlurColourByte(float component);

} // namespace thv
