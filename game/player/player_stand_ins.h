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
#include "game/player/raw_element.h"
#include "game/player/variable_store.h"
#include "game/ui/hud.h"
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

// Stand-in: the option settings of the pause menu's option page (issue 71) replace this. It keeps
// the "option" element as read and derives the volumes, the tree switch, the radar mode and the
// look-at cosine from its "opt" values.
class COptionSettings : public CRawElement {
public:
    COptionSettings();
    COptionSettings(const COptionSettings& other);
    COptionSettings& operator=(const COptionSettings& other);

    // The "option" element of the set: as read, or the defaults of a new user.
    bren::XmlNodeRef WriteXml(std::int32_t index) const;

    // The camera's four settings (0..100, not range-checked), stored into the element so a
    // copy and the save keep them.
    void SetCameraRotationInverse(std::int32_t value) { SetValue("CameraRotationInverse", value); }
    void SetCameraDistance(std::int32_t value) { SetValue("CameraDistance", value); }
    void SetCameraElevation(std::int32_t value) { SetValue("CameraElevation", value); }
    void SetCameraRotationAngle(std::int32_t value) { SetValue("CameraRotationAngle", value); }

    std::int32_t bgmVolume = 0;
    std::int32_t voiceVolume = 0;
    std::int32_t seVolume = 0;
    bool treeRendering = true;
    // The radar: 0 none, 1 north-up, any other value turning with the camera.
    std::int32_t miniMapMode = 1;
    bool cameraRotationInverse = false;
    float cameraDistance = 6.0f;       // world units
    float cameraElevation = 0.0f;      // radians
    float cameraRotationAngle = 0.0f;  // radians per frame
    // The player character's look-at cosine: cos(LookAtLimit x 0.03141593), LookAtLimit 0..100.
    float lookAtLimit = 0.0f;
    bool actionButtonJump = true;

protected:
    void OnElementRead() override;

private:
    void Derive();
    void SetValue(const char* name, std::int32_t value);
};

// Stand-in: the bulletin-board cache record (issue 97).
class CBbsBoard {
public:
    explicit CBbsBoard(const std::string& name) : name_(name) {}
    const std::string& GetName() const { return name_; }

private:
    std::string name_;
};

// Stand-in: the gauge panels of a seat (issue 71, with the player views): which of the two kinds it is.
class CHudGauge {
public:
    explicit CHudGauge(bool second) : second_(second) {}
    bool IsSecondKind() const { return second_; }

private:
    bool second_;
};

} // namespace thv
