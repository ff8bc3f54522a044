#pragma once
// The character commands that the `char` library starts and scripts wait on: turning toward a
// point, turning over a number of frames, walking to a point, playing a motion until it ends,
// moving the lips while a message prints, a knock-back, and the scripted walk of `ex` that runs
// move and look commands one after the other. Each is a scene object stepped once a frame by the
// scene and a handle object whose handles the script holds; a command ends by releasing its
// handle (the move command by letting go of its character, after which the scene drops it).
//
// Script points are ground points: a character's script position is its feet.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "framework/script/handle_object.h"
#include "game/data/equip_mod_tables.h"
#include "game/ui/hud/talk.h"
#include "game/world/combat/deferred_command.h"
#include "game/world/motion/behavior_key.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CCharacter;
class CPlayerBase;
using CharacterEntry = bren::ref_entry<CCharacter>;

// The default turn speed: 10 degrees, one unit in the last place above 10 x kDegreesToRadians.
inline constexpr float kDefaultTurnSpeed = 0.17453294f;
// A move ends within this squared distance of its target.
inline constexpr float kArrivalRadiusSq = 0.25f;
// A yielding mover waits for a team-1 character ahead within this factor of both radii.
inline constexpr float kBlockingFactor = 1.2f;
// A knock-back ends below this squared speed.
inline constexpr float kBlowOffStop = 0.005f;
inline constexpr float kBlowOffGravity = -0.0125f;

// The script position of a character: its feet.
D3DXVECTOR3 GetScriptPosition(CCharacter& character);
// The signed angle from the facing to the level direction toward the point (positive turns
// left); 0 when the point has the character's own x and z.
float SignedTurnAngle(CCharacter& character, const D3DXVECTOR3& target);

class CCharCommand : public CDeferredCommand, public bren::CHandleObject {
public:
    explicit CCharCommand(CCharacter& character);
    ~CCharCommand() override;

    bool IsAlive() override { return !IsReleased(); }
    bool StopsPass() override { return false; }

    // The character, or null once it is gone or let go.
    CCharacter* GetCharacter() const;

protected:
    void LetGo();
    // Lets go of the character and releases the handle.
    void End();

    CharacterEntry character_;
};

class CCharLookCommand final : public CCharCommand {
public:
    CCharLookCommand(CCharacter& character, const D3DXVECTOR3& target, float turnSpeed)
        : CCharCommand(character), target_(target), turnSpeed_(turnSpeed)
    {
    }
    void Update(CScene& scene) override;

private:
    D3DXVECTOR3 target_;
    float turnSpeed_;
};

class CCharTimedTurnCommand final : public CCharCommand {
public:
    // The turn per step comes from the facing now; steps below 1 count as 1.
    CCharTimedTurnCommand(CCharacter& character, const D3DXVECTOR3& target, std::int32_t steps);
    void Update(CScene& scene) override;
    float GetTurnPerStep() const { return turnPerStep_; }

private:
    D3DXVECTOR3 target_;
    float turnPerStep_;
    std::int32_t remaining_;
};

class CCharMoveCommand final : public CCharCommand {
public:
    enum Mode : std::uint8_t { Plain = 0, Yielding = 1 };

    CCharMoveCommand(CCharacter& character, const D3DXVECTOR3& target, std::string walk, std::string stop,
                     float turnSpeed, Mode mode)
        : CCharCommand(character), target_(target), walk_(std::move(walk)), stop_(std::move(stop)),
          turnSpeed_(turnSpeed), mode_(mode)
    {
    }
    // Pending while it holds its character.
    bool IsAlive() override { return GetCharacter() != nullptr; }
    void OnPosted(CScene& scene) override;
    void Update(CScene& scene) override;
    bool IsBlocked() const { return blocked_ != 0; }

private:
    // Yielding mode: stands while a team-1 character other than the mover is close ahead.
    void UpdateBlocking(CScene& scene, CCharacter& mover);

    D3DXVECTOR3 target_;
    std::string walk_;
    std::string stop_;
    float turnSpeed_;
    Mode mode_;
    std::uint8_t blocked_ = 0;
};

class CCharAnimationCommand final : public CCharCommand {
public:
    // The end name "!end" waits for the motion to finish; any other for the character to pass
    // into that motion.
    CCharAnimationCommand(CCharacter& character, std::string name, std::int32_t flag, std::string endName)
        : CCharCommand(character), name_(std::move(name)), flag_(flag), endName_(std::move(endName))
    {
    }
    void OnPosted(CScene& scene) override;
    void Update(CScene& scene) override;

private:
    std::string name_;
    std::int32_t flag_;
    std::string endName_;
};

// The character's face talks while the player's message window prints the followed message and
// rests when it does not; ends with the message (or at once without a face).
class CCharSayCommand final : public CCharCommand {
public:
    // An emotion the table does not hold leaves the face alone.
    CCharSayCommand(CCharacter& character, CPlayerBase* player, const bren::HandleEntry& message,
                    const std::string& emotion);
    void OnPosted(CScene& scene) override;
    void Update(CScene& scene) override;
    const CLipSync& GetLips() const { return lips_; }

private:
    CFaceEmotionRecord emotion_;
    CLipSync lips_;
};

class CCharBlowOffCommand final : public CCharCommand {
public:
    CCharBlowOffCommand(CCharacter& character, const D3DXVECTOR3& direction, float speed, float damping, float lift)
        : CCharCommand(character), velocity_(direction), speed_(speed), damping_(damping), lift_(lift)
    {
    }
    void OnPosted(CScene& scene) override;
    void Update(CScene& scene) override;
    const D3DXVECTOR3& GetVelocity() const { return velocity_; }

private:
    D3DXVECTOR3 velocity_;
    float speed_;
    float damping_;
    float lift_;
};

using CharCommandRef = bren::ref_object<CCharCommand>;

// The walk of `ex`: its statements' commands run one after the other, each posted to the scene
// when the one before has ended.
class CCharScriptCommand final : public CCharCommand {
public:
    CCharScriptCommand(CCharacter& character, std::deque<CharCommandRef> queue)
        : CCharCommand(character), queue_(std::move(queue))
    {
    }
    bool IsAlive() override { return finished_ == 0; }
    void OnPosted(CScene& scene) override;
    void Update(CScene& scene) override;
    void StartNext(CScene& scene);

private:
    bren::HandleEntry current_;
    std::uint8_t finished_ = 0;
    std::deque<CharCommandRef> queue_;
};

// The statements of a walk text: "mv(x,y,z,walk)" and "lk(x,y,z)" separated by "/"; quotes keep
// separators. A statement with another verb, too few parts or a coordinate that is not a number
// is skipped.
std::deque<CharCommandRef> ParseCharWalk(CCharacter& character, const std::string& text);

} // namespace thv
