#pragma once
// The script library "sys": version, script loading, archive registration, text lookup, the
// log, waits on script objects, frame timers, random numbers, digests and Base64. Its
// registrar also opens Lua's base (with coroutines), math, string and table libraries and
// "vec3". The sound, screen, font, scene-change, web, arena and screen-effect bindings join the
// table with their issues.
#include <cstdint>

#include "framework/script/handle_object.h"
#include "framework/script/script_state.h"

namespace bren {
class CLuaState;
}

namespace thv {

bool OpenSysLibrary(bren::CLuaState& state);

// A frame timer of sys.timer_f: done in the (n + 1)-th frame update after it was made.
class CScriptTimer : public bren::CHandleObject {
public:
    explicit CScriptTimer(std::int32_t frames) : frames_(frames) {}
    void Tick() override;
    std::int32_t GetFrames() const { return frames_; }

private:
    std::int32_t frames_;
};

// What sys.wait waits on: done when every listed handle reads empty (at once for none).
class CWaitForObjects : public bren::CWaitCondition {
public:
    void Add(const bren::HandleEntry& handle) { handles_.push_back(handle); }
    bool IsDone() override;

private:
    std::vector<bren::HandleEntry> handles_;
};

} // namespace thv
