#pragma once
// Commands that walk a character along a route through given route points of its map, playing
// the motion of an action while it walks and standing to give way to characters of chosen sides:
// the route-to command ends at the last point; the trace command walks the route over and over
// for a drawn number of frames.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/world/ai/aiml_action.h"
#include "game/world/ai/scheme_command.h"
#include "game/world/map/scene.h"

namespace thv {

class CCharacter;

// "player" and "partner" 1, "npc" 2, "enemy" -2, any other text -1.
std::int32_t SideFromName(const std::string& name);

// Whether other stands in the character's way: it faces the character (or stands beside it)
// within 1.5 times their summed body radii.
bool BlocksWay(CCharacter& other, CCharacter& character);

using IdListRef = bren::ref_object<std::vector<std::int32_t>>;

// What both commands share: the walking and the giving way. The point and side lists are
// shared between a prototype and its clones; the route and the blocker are each clone's own.
class CRouteWalkCommand : public CSchemeCommand {
public:
    const AimlActionRef& GetAction() const { return action_; }
    const std::vector<std::int32_t>& GetPoints() const { return *points_; }
    const std::vector<std::int32_t>& GetSides() const { return *sides_; }
    const RouteList& GetRoute() const { return route_; }
    const CharacterEntry& GetBlocker() const { return blocker_; }

protected:
    CRouteWalkCommand(const AimlActionRef& action, const IdListRef& points, const IdListRef& sides)
        : action_(action), points_(points), sides_(sides)
    {
    }
    // Done walking this frame: 1 giving way or walking, 0 arrived (only when arriveAtLast),
    // 254 no route. walked tells whether the character walked.
    std::uint8_t Walk(CAiBrain& brain, std::int32_t& motionChanged, float rate, bool arriveAtLast, bool& walked);

    AimlActionRef action_;
    IdListRef points_;
    IdListRef sides_;

private:
    bool GivesWay(CCharacter& character, std::int32_t& motionChanged);

    RouteList route_;
    CharacterEntry blocker_;
};

class CRouteToCommand : public CRouteWalkCommand {
public:
    CRouteToCommand(const AimlActionRef& action, const std::vector<std::int32_t>& points,
                    const std::vector<std::int32_t>& sides, float speed = 0.125f);
    SchemeCommandRef Clone() const override;
    std::uint8_t Update(CAiBrain& brain, std::int32_t& motionChanged) override;

    float GetSpeed() const { return speed_; }

private:
    CRouteToCommand(const AimlActionRef& action, const IdListRef& points, const IdListRef& sides, float speed)
        : CRouteWalkCommand(action, points, sides), speed_(speed)
    {
    }

    float speed_;
};

class CTraceRouteCommand : public CRouteWalkCommand {
public:
    CTraceRouteCommand(std::int32_t minFrames, std::int32_t maxFrames, const AimlActionRef& action,
                       const std::vector<std::int32_t>& points, const std::vector<std::int32_t>& sides);
    // Draws its frames between the bounds.
    SchemeCommandRef Clone() const override;
    std::uint8_t Update(CAiBrain& brain, std::int32_t& motionChanged) override;

    std::int32_t GetFramesLeft() const { return framesLeft_; }

private:
    CTraceRouteCommand(const AimlActionRef& action, const IdListRef& points, const IdListRef& sides,
                       std::int32_t framesLeft)
        : CRouteWalkCommand(action, points, sides), framesLeft_(framesLeft), minFrames_(-1), maxFrames_(-1)
    {
    }

    std::int32_t framesLeft_ = 0;
    std::int32_t minFrames_;
    std::int32_t maxFrames_;
};

} // namespace thv
