#pragma once
// What the game camera hands its blurs to: the list its player's view reads.
#include <vector>

#include "framework/core/ref_object.h"
#include "game/world/blur_request.h"

namespace thv {

// The blur requests of one player's camera; the player's view lays the newest live one over its
// frame. It holds its requests weakly: a request that only the list still holds has been dropped
// by its action.
class CBlurList {
public:
    void Add(const BlurRequestRef& request) { requests_.push_back(request); }
    // The live requests in the order added; dropped ones leave the list.
    std::vector<BlurRequestRef>& GetLive()
    {
        std::erase_if(requests_, [](const BlurRequestRef& r) { return r.empty() || r.use_count() <= 1; });
        return requests_;
    }

private:
    std::vector<BlurRequestRef> requests_;
};

using BlurListRef = bren::ref_object<CBlurList>;

} // namespace thv
