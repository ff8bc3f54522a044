#pragma once
// The simple scheme commands the "ai" library builds: a message marker, a wait, a motion, a turn
// toward a point, a step to a place and the radar marker switch.
#include <cstdint>
#include <string>
#include <vector>

#include "game/world/ai/scheme_command.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

// Completes at once; its text is kept for the message nodes' sake only.
class CDoMsgCommand : public CSchemeCommand {
public:
    explicit CDoMsgCommand(const std::string& text) : text_(text) {}
    SchemeCommandRef Clone() const override { return SchemeCommandRef(new CDoMsgCommand(text_)); }
    std::uint8_t Update(CAiBrain&, std::int32_t&) override { return SCHEME_DONE; }
    const std::string& GetText() const { return text_; }

private:
    std::string text_;
};

// n frames last n updates; 1 or less completes on the first.
class CWaitCommand : public CSchemeCommand {
public:
    explicit CWaitCommand(std::int32_t frames) : frames_(frames) {}
    SchemeCommandRef Clone() const override { return SchemeCommandRef(new CWaitCommand(frames_)); }
    std::uint8_t Update(CAiBrain&, std::int32_t&) override { return --frames_ > 0 ? SCHEME_RUNNING : SCHEME_DONE; }

private:
    std::int32_t frames_;
};

// Starts the motion (left running when kept and already playing), then waits for it to finish.
class CAnimationCommand : public CSchemeCommand {
public:
    CAnimationCommand(const std::string& motion, bool keepRunning) : motion_(motion), keep_(keepRunning ? 1 : 0) {}
    SchemeCommandRef Clone() const override { return SchemeCommandRef(new CAnimationCommand(motion_, keep_ != 0)); }
    std::uint8_t Update(CAiBrain& brain, std::int32_t& motionChanged) override;

private:
    std::string motion_;
    std::uint8_t keep_;
};

// Turns to face the point at once, or in equal steps over the frames.
class CLookCommand : public CSchemeCommand {
public:
    static constexpr std::int32_t kAtOnce = 2147483647;
    // Frames of 0 or less turn at once.
    CLookCommand(const D3DXVECTOR3& point, std::int32_t frames) : point_(point), frames_(frames > 0 ? frames : kAtOnce) {}
    SchemeCommandRef Clone() const override { return SchemeCommandRef(new CLookCommand(point_, frames_)); }
    std::uint8_t Update(CAiBrain& brain, std::int32_t& motionChanged) override;

private:
    D3DXVECTOR3 point_;
    std::int32_t frames_;
    float step_ = 10000.0f;
};

// Places the character at the point once no other entity stands within its radius.
class CSetPosCommand : public CSchemeCommand {
public:
    explicit CSetPosCommand(const D3DXVECTOR3& point) : point_(point) {}
    SchemeCommandRef Clone() const override { return SchemeCommandRef(new CSetPosCommand(point_)); }
    std::uint8_t Update(CAiBrain& brain, std::int32_t& motionChanged) override;

private:
    D3DXVECTOR3 point_;
};

class CMinimapCommand : public CSchemeCommand {
public:
    explicit CMinimapCommand(bool show) : show_(show ? 1 : 0) {}
    SchemeCommandRef Clone() const override { return SchemeCommandRef(new CMinimapCommand(show_ != 0)); }
    std::uint8_t Update(CAiBrain& brain, std::int32_t& motionChanged) override;

private:
    std::uint8_t show_;
};

} // namespace thv
