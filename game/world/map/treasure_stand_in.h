#pragma once
// Stand-in: the map's treasures (issue 76) replace this least body. It keeps what a dropped
// treasure is made from (contents, kind, life in frames, a second reference), counts its life
// down once a frame (a negative life never runs out) and leaves the scene when it reaches 0; it
// draws nothing. A character can take it once (the player's pickup). Leaving a map it saves
// itself while it is still alive.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "game/world/characters/actor.h"

namespace thv {

class CItem;

class CTreasure : public CActor {
public:
    CTreasure(const bren::ref_object<CItem>& contents, std::uint8_t kind, std::int32_t life,
              const bren::ref_object<void*>& second);

    void Step() override;
    void EnterScene(CScene* scene) override { SetScene(scene); }
    void LeaveScene(CScene*) override { ClearScene(); }
    void SaveMapState(CMapState& state) override;

    const bren::ref_object<CItem>& GetContents() const { return contents_; }
    // What the player's pickup asks: something left to take, and the taking.
    bool IsAvailable() const { return !taken_ && !contents_.empty(); }
    const bren::ref_object<CItem>& GetItem() const { return contents_; }
    void OnTaken(const bren::ref_entry<CActor>&) { taken_ = true; }
    bool IsTaken() const { return taken_; }
    std::uint8_t GetKind() const { return kind_; }
    std::int32_t GetLife() const { return life_; }

private:
    bren::ref_object<CItem> contents_;
    std::uint8_t kind_;
    std::int32_t life_;
    bren::ref_object<void*> second_;
    bool taken_ = false;
};

} // namespace thv
