#pragma once
// The script library "sys": version, script loading, archive registration, text lookup, the
// log, waits on script objects, frame timers, random numbers, digests and Base64; sound effects
// and music with waitable fades, the virtual screen's size, text fonts, the scene change from a
// map, the "system" player, web requests whose reply a script waits for, arena definitions and
// the Bloom switch. Its registrar also opens Lua's base (with coroutines), math, string and
// table libraries and "vec3".
#include <cstdint>
#include <string>

#include "framework/script/handle_object.h"
#include "framework/script/script_state.h"
#include "framework/sound/sound_handle.h"
#include "game/online/online_request.h"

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

// The wait of sys.stopbgm: done when the fade it names has ended (at once when the music was not
// playing).
class CMusicFadeWait : public bren::CHandleObject {
public:
    explicit CMusicFadeWait(const bren::SoundHandle& fade) : fade_(fade) {}
    void Tick() override;

private:
    bren::SoundHandle fade_;
};

// The wait of sys.stopbgmall: done when no music plays any more.
class CMusicIdleWait : public bren::CHandleObject {
public:
    void Tick() override;
};

// A web request of sys.httprequest. When the request is done its reply goes into the text-handle
// registry, the named global of the state that made it gets the handle, and the wait ends. A
// script cannot cancel it; an object that ends before its request parks the request until its
// worker ends.
class CScriptWebRequest : public bren::CHandleObject {
public:
    CScriptWebRequest(bren::CScriptState& state, const std::string& variable, const OnlineRequestRef& request);
    ~CScriptWebRequest() override;

    void Cancel() override {}
    void Tick() override;

private:
    bren::CScriptState* state_; // the object lives in this state's waiting list
    std::string variable_;
    OnlineRequestRef request_;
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
