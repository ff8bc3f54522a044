#pragma once
// Map items: a chest (red, blue or yellow), a soul or a dropped item lying in a map, holding one
// item. The player opens it (the content goes to the player and the object fades away), it may
// expire, a chest may hide a mimic, and its content may be transformed by name.
#include <cstdint>
#include <map>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/core/uniqueid.h"
#include "game/world/characters/actor.h"

namespace thv {

class CItem;
class CCharacter;

// Map item flags ("cheap", "red", "blue", "yellow", "mobcore", "exdungeon", "shop_scenario",
// "shop_free").
enum MapItemFlag : std::uint8_t {
    MAPITEM_CHEAP = 1, MAPITEM_RED = 2, MAPITEM_BLUE = 4, MAPITEM_YELLOW = 8, MAPITEM_MOBCORE = 16,
    MAPITEM_EXDUNGEON = 32, MAPITEM_SHOP_SCENARIO = 64, MAPITEM_SHOP_FREE = 128,
};
inline constexpr std::uint8_t kChestFlags = MAPITEM_RED | MAPITEM_BLUE | MAPITEM_YELLOW;

// Spawn options of a mimic (key -> value texts).
using MapItemOptions = std::map<std::string, std::string>;
using MapItemOptionsRef = bren::ref_object<MapItemOptions>;

// The ids of map items: 1 to 4294967295, process-wide.
bren::uniqueid_generator& GetMapItemIds();

class CMapItem : public CActor {
public:
    explicit CMapItem(const bren::ref_object<uniqueid>& holder) : CActor(holder) {}

    virtual void SaveState(CMapState& /*state*/) {}
    virtual bool IsChest() const = 0;
    virtual bool CanOpen() const = 0;
    virtual const bren::ref_object<CItem>& GetItem() const = 0;
    // The caller takes the content (GetItem) first.
    virtual void Open(const bren::ref_entry<CActor>& opener) = 0;
    virtual void Transform(const std::string& name, CCharacter* actor) = 0;

    void SaveMapState(CMapState& state) override { SaveState(state); }
};

class CTreasure : public CMapItem {
public:
    CTreasure(const bren::ref_object<CItem>& content, std::uint8_t flags, std::int32_t lifetime,
              const MapItemOptionsRef& options);

    void Step() override;
    void EnterScene(CScene* scene) override;
    void LeaveScene(CScene* scene) override;

    void SaveState(CMapState& state) override;
    bool IsChest() const override { return (flags_ & kChestFlags) != 0; }
    bool CanOpen() const override { return !content_.empty() && state_ == &CTreasure::StepWaiting; }
    const bren::ref_object<CItem>& GetItem() const override { return content_; }
    void Open(const bren::ref_entry<CActor>& opener) override;
    void Transform(const std::string& name, CCharacter* actor) override;

    std::uint8_t GetFlags() const { return flags_; }
    std::int32_t GetLifetime() const { return lifetime_; }
    float GetFade() const { return fade_; }
    bool IsTransformed() const { return transformed_; }
    const MapItemOptionsRef& GetOptions() const { return options_; }
    // Which step runs: "waiting", "opened", "trap" or "remove".
    const char* GetStateName() const;

private:
    using StateStep = void (CTreasure::*)();
    void StepWaiting();
    void StepOpened();
    void StepTrap();
    void StepRemove();
    void ResetPartAnimations();
    void ApplyFade();

    bren::ref_object<CItem> content_;
    StateStep state_;
    float fade_ = 1.0f, fadeStart_ = 1.0f, fadeEnd_ = 0.0f;
    std::int32_t fadeCounter_ = 0, fadeTotal_ = 15;
    std::int32_t lifetime_;
    std::uint8_t flags_;
    MapItemOptionsRef options_;
    bool transformed_ = false;
    bren::ref_entry<CActor> opener_;
};

// The visual of a map item: by the chest colour or soul flag, else by the content's kind.
std::string MapItemVisualName(const CItem* content, std::uint8_t flags);

} // namespace thv
