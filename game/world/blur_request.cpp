/*
 * Works out which part of a texture a scaled blur shows, and fades a request's colour after a
 * wait. CBlurFade writes into the request it shares, so other holders of that request see each
 * step.
 */
#include "game/world/blur_request.h"

namespace thv {

CBlurRequest::CBlurRequest(float scale_, std::uint32_t colour_, const float* centre_)
    : scale(scale_), colour(colour_), centre{centre_[0], centre_[1]}
{
}

bool CBlurRequest::TestAndSetStarted()
{
    const bool was = started;
    started = true;
    return was;
}

CBlurWindow CBlurRequest::GetTextureWindow() const
{
    // The window is 1/scale wide and keeps the centre in place: scale 2 around 0.5 gives 0.25 to
    // 0.75.
    const float shrink = 1.0f - 1.0f / scale;
    CBlurWindow w;
    w.left = centre[0] * shrink;
    w.top = centre[1] * shrink;
    w.right = 1.0f - (1.0f - centre[0]) * shrink;
    w.bottom = 1.0f - (1.0f - centre[1]) * shrink;
    return w;
}

std::uint8_t BlurColourByte(float c)
{
    if (c >= 1.0f)
        return 255;
    if (c <= 0.0f)
        return 0;
    return static_cast<std::uint8_t>(c * 255.0f + 0.5f);
}

CBlurFade::CBlurFade(const BlurRequestRef& request, std::int32_t frameCount) : request_(request), counter_(frameCount)
{
    const std::uint32_t c = request_ ? request_->colour : 0;
    for (int i = 0; i < 4; ++i) {
        start_[i] = float((c >> (24 - 8 * i)) & 0xFFu) / 255.0f;
        // Only the top byte fades to 0; the lower three keep their values.
        end_[i] = i == 0 ? 0.0f : start_[i];
    }
}

bool CBlurFade::Step()
{
    if (IsDone())
        return true;
    // A count of 3 waits four calls, 3 down to 0, before the first fade step.
    if (counter_ >= 0) {
        --counter_;
        return false;
    }
    ++fadeStep_;
    std::uint32_t packed = 0;
    for (int i = 0; i < 4; ++i) {
        const float v = start_[i] + (end_[i] - start_[i]) * float(fadeStep_) / 10.0f;
        packed |= std::uint32_t(BlurColourByte(v)) << (24 - 8 * i);
    }
    if (request_)
        request_->colour = packed;
    return IsDone();
}

} // namespace thv
