#pragma once
// The least bodies of what the player object holds but later issues build: each keeps its save
// element as read and writes it back unchanged, so that no save loses data meanwhile.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/item/item.h"
#include "game/online/countdown.h"
#include "game/player/player_records.h"
#include "game/player/option_settings.h"
#include "game/player/raw_element.h"
#include "game/player/variable_store.h"
#include "game/ui/hud.h"
#include "game/ui/hud_gauges.h"
#include "game/world/map/maptrod.h"
#include "game/world/map/minimap.h"

namespace thv {

class CCharacter;
class CItem;
class CMapStateStore;
class CPlayerBase;
class CPlayer;
struct CHeroRecord;
class CAcml;

} // namespace thv
