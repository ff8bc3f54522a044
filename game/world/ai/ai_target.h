#pragma once
// What brains and scheme commands aim at: a character, or a fixed point of the map.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CCharacter;
class CScene;
using CharacterEntry = bren::ref_entry<CCharacter>;

class CAiTarget {
public:
    CAiTarget() = default;
    CAiTarget(const CAiTarget&) = delete;
    CAiTarget& operator=(const CAiTarget&) = delete;

    virtual ~CAiTarget() = default;
    virtual bool IsValid() const = 0;
    virtual D3DXVECTOR3& GetPosition(D3DXVECTOR3& out) const = 0;
    // The route level the scene's route search takes.
    virtual std::int32_t GetLevel() const = 0;
    virtual float GetRadius() const = 0;
    // Empties itself when the character is destroyed.
    virtual const CharacterEntry& GetCharacter() const = 0;

    D3DXVECTOR3 GetPosition() const
    {
        D3DXVECTOR3 p;
        return GetPosition(p);
    }
};

using AiTargetRef = bren::ref_object<CAiTarget>;

class CPointTarget : public CAiTarget {
public:
    // The route level is that of the ground found under the point, 0 when there is none.
    CPointTarget(const D3DXVECTOR3& point, CScene* scene);

    bool IsValid() const override { return true; }
    D3DXVECTOR3& GetPosition(D3DXVECTOR3& out) const override;
    std::int32_t GetLevel() const override { return level_; }
    float GetRadius() const override { return 0.0f; }
    const CharacterEntry& GetCharacter() const override;

private:
    D3DXVECTOR3 point_;
    std::int32_t level_ = 0;
};

class CCharacterTarget : public CAiTarget {
public:
    explicit CCharacterTarget(const CharacterEntry& character) : character_(character) {}

    bool IsValid() const override { return !character_.empty(); }
    // (0, 0, 0) once the character is gone.
    D3DXVECTOR3& GetPosition(D3DXVECTOR3& out) const override;
    // 2147483647 once the character is gone.
    std::int32_t GetLevel() const override;
    // The body radius times the visual's x scale; 0 once the character is gone.
    float GetRadius() const override;
    const CharacterEntry& GetCharacter() const override { return character_; }

private:
    CharacterEntry character_;
};

AiTargetRef MakePointTarget(const D3DXVECTOR3& point, CScene* scene);
AiTargetRef MakeCharacterTarget(const CharacterEntry& character);

} // namespace thv
