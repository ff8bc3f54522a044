#include "game/player/player_stand_ins.h"
#include "game/item/equipment_item.h"

#include <algorithm>
#include <cmath>

#include "framework/core/text.h"
#include "framework/sound/pcm_format.h"
#include "game/player/player.h"
#include "game/player/xml_attributes.h"
#include "game/app/version.h"
#include "game/world/map/map_state.h"

namespace thv {

} // namespace thv
