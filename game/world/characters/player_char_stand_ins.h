#pragma once
// Least bodies of what the player character holds or meets but later issues build.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/item/item.h"
#include "game/world/characters/actor.h"
#include "platform/d3dx/d3dx_math.h"

namespace bren {
class CInputDevice;
}

namespace thv {

class CCharacter;
class CHero;
class CScene;

// Stand-in: the registered-combo save window (issue 100) asks for a name and saves the record;
// this one keeps the record and is open until closed.
class CComboSaveWindow {
public:
    explicit CComboSaveWindow(const ItemRef& record = ItemRef()) : record(record) {}
    ItemRef record;
    bool IsOpen() const { return open; }
    void Close() { open = false; }
    bool open = true;
};

} // namespace thv
