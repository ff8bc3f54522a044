/*
 * Puts the screen objects of the list stored under the script global g_sprite within reach of
 * scripts, and animates them with two frame-based actions. A binding first fetches that list;
 * those that work on an existing object then look up the id in argument 1, and a missing list or
 * object ends the call without results. moveto and fade go through Attach, which ties an action to
 * its object and to the calling script state. Both actions count frames with ScreenProgress but
 * read it at different moments: the move advances before it uses t, the fade afterwards.
 */
#include "game/script/sprite_library.h"
#include "game/script/library_args.h"

#include <cstdio>
#include <string>

#include <lua.hpp>

#include "framework/core/exception.h"
#include "framework/script/lua_state.h"
#include "framework/script/script_log.h"
#include "framework/script/script_state.h"

namespace thv {

// With t running from 0 to 1 and a total of 4, four calls give 0.25, 0.5, 0.75 and 1. A total of
// zero or less goes straight to the else branch, so there is no division by it, and AtEnd holds
// after one call even when the total is negative.
void ScreenProgress::Advance()
{
    if (counter < total) {
        ++counter;
        t = t0 + (t1 - t0) * static_cast<float>(counter) / static_cast<float>(total);
    } else {
        counter = total;
        t = t1;
    }
}

// The start is the object's destination at this moment, so a setpos made after the move is
// attached is overwritten by the next step.
void CScreenMoveAction::Start(CScreenObject& object)
{
    startX_ = object.destination.x;
    startY_ = object.destination.y;
}

void CScreenMoveAction::Step(CScreenObject& object)
{
    // Advancing first makes the very first step move the object: from 100 to 200 over 4 frames, x
    // becomes 125, 150, 175 and 200.
    progress_.Advance();
    const float t = progress_.t;
    object.destination.x = startX_ + (targetX_ - startX_) * t;
    object.destination.y = startY_ + t * (targetY_ - startY_);
    // With zero or fewer frames this already holds in the first step, which jumps to the target
    // and finishes.
    if (progress_.AtEnd())
        Finish();
}

namespace {

// Fills the channels in the order red, green, blue, alpha, though alpha is the top byte of the
// packed value: 0x80FF0000 gives 1, 0, 0 and about 0.502.
void SplitColour(D3DCOLOR colour, float (&channels)[4])
{
    channels[0] = static_cast<float>((colour >> 16) & 0xFFu) / 255.0f;
    channels[1] = static_cast<float>((colour >> 8) & 0xFFu) / 255.0f;
    channels[2] = static_cast<float>(colour & 0xFFu) / 255.0f;
    channels[3] = static_cast<float>(colour >> 24) / 255.0f;
}

// Clamps to 0..255 and rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128. A NaN fails both
// comparisons and gives 0.
std::uint32_t ChannelByte(float v)
{
    if (v >= 1.0f)
        return 255u;
    if (v > 0.0f)
        return static_cast<std::uint32_t>(v * 255.0f + 0.5f);
    return 0u;
}

} // namespace

CScreenFadeAction::CScreenFadeAction(D3DCOLOR from, D3DCOLOR to, std::int32_t frames) : progress_(frames)
{
    SplitColour(from, from_);
    SplitColour(to, to_);
    // No frames to fade over: the end colour from the start.
    if (frames <= 0)
        progress_.t = progress_.t1;
}

// Alpha is interpolated like the other channels. Halfway from 0xFF000000 to 0xFFFFFFFF each colour
// channel is 0.5, hence byte 0x80, and the result is 0xFF808080.
D3DCOLOR CScreenFadeAction::ColourAt(float t) const
{
    std::uint32_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = ChannelByte(from_[i] + t * (to_[i] - from_[i]));
    return (bytes[3] << 24) | (bytes[0] << 16) | (bytes[1] << 8) | bytes[2];
}

// Colours the object as soon as the action is attached, before any step; the constructor has
// already put t at its end value when there are no frames.
void CScreenFadeAction::Start(CScreenObject& object) { object.SetColor(ColourAt(progress_.t)); }

void CScreenFadeAction::Step(CScreenObject& object)
{
    // The end test stands before Advance, so it sees the counter left by the previous step. Over 2
    // frames the steps show t = 0, 0.5 and 1, and the third one sets finished_, which AfterDraw
    // then acts on.
    if (!finished_ && progress_.AtEnd())
        finished_ = true;
    object.SetColor(ColourAt(progress_.t));
    progress_.Advance();
}

void CScreenFadeAction::AfterDraw(CScreenObject&)
{
    // The last colour is drawn once before the action lets waiting scripts go on.
    if (finished_)
        Finish();
}

// The words are found anywhere in the text. "low" gives 0x82, "low compress" gives 2, an empty
// text gives 0x81, and a null pointer gives plain 2.
DWORD ScreenLoadOption(const std::string* options)
{
    if (!options)
        return 2;
    DWORD value = options->find("low") != std::string::npos ? 2 : 1;
    if (options->find("compress") == std::string::npos)
        value |= 0x80;
    return value;
}

// The position in the list is the mode number, so the order must stay: "opaque" is 0 and
// "destinverse" is 5. Only an exact match counts, letter case included.
int BlendModeFromName(const std::string& name)
{
    static const char* const kNames[] = {"opaque", "alpha", "mul", "add", "sub", "destinverse"};
    for (int i = 0; i < 6; ++i)
        if (name == kNames[i])
            return i;
    return -2;
}

namespace {

CScreenObjectList* MonitorOf(lua_State* L, const char* binding)
{
    return static_cast<CScreenObjectList*>(bren::GetScriptGlobal(L, "g_sprite", binding));
}

// A script colour 0xAARRGGBB: numbers up to 0xFFFFFFFF are taken as unsigned, others as the
// truncated signed value.
D3DCOLOR ColourArg(lua_State* L, int position, const char* name)
{
    // 0xFFFF0000 arrives as 4294901760, which is beyond the signed 32-bit range and so is
    // converted directly as unsigned. A script's -1 takes the signed path and ends up as
    // 0xFFFFFFFF.
    const double value = bren::CheckNumberArg(L, position, name);
    if (value >= 0.0 && value < 4294967296.0)
        return static_cast<D3DCOLOR>(value);
    return static_cast<D3DCOLOR>(bren::TruncateToInt(value));
}

// The object the first argument names, or empty: an id that is not a number is logged as the
// argument error, not thrown.
ScreenObjectRef FindObject(lua_State* L, CScreenObjectList& monitor, const char* name)
{
    // The exact type test also turns away numeric texts such as "12", which lua_tonumber would
    // have converted.
    if (lua_type(L, 1) != LUA_TNUMBER) {
        char line[512];
        // For setpos the line reads "Failedl:setpos 1".
        std::snprintf(line, sizeof line, "%s%c:%s %d", "Failed", 'l', name, 1);
        bren::ScriptWriteLog(line);
        return {};
    }
    return monitor.Find(static_cast<std::uint32_t>(bren::TruncateToInt(lua_tonumber(L, 1))));
}

DWORD LoadOption(lua_State* L, int count, const char* name)
{
    // Leaving the options out is not the same as passing an empty text: the first gives 2, the
    // second 0x81.
    if (count < 4)
        return ScreenLoadOption(nullptr);
    const std::string options = StringArgAt(L, 4, name);
    return ScreenLoadOption(&options);
}

// load and fader: name, mode, layer, options; each read only when given.
int AddImage(lua_State* L, const char* name, bool fader)
{
    CScreenObjectList* monitor = MonitorOf(L, name);
    if (!monitor)
        return 0;
    const int count = lua_gettop(L);
    // Only the fader has a default picture.
    const std::string texture = count >= 1 || !fader ? StringArgAt(L, 1, name) : std::string("black");
    const std::string mode = count >= 2 ? StringArgAt(L, 2, name) : std::string("alpha");
    // The missing layer differs by kind: a fader goes to "default", an image passes an empty name
    // to the list.
    const std::string layer = count >= 3 ? StringArgAt(L, 3, name) : std::string(fader ? "default" : "");
    const DWORD option = LoadOption(L, count, name);
    // An unknown mode name is not refused here; its -2 goes on to the list.
    const int renderMode = BlendModeFromName(mode);
    ScreenObjectRef object = fader ? monitor->LoadFader(layer, texture, renderMode, option)
                                   : monitor->LoadImage(layer, texture, renderMode, option);
    lua_pushnumber(L, object->GetId());
    return 1;
}

int Load(lua_State* L) { return AddImage(L, "load", false); }

int Fader(lua_State* L) { return AddImage(L, "fader", true); }

int LoadText(lua_State* L)
{
    // Argument errors of loadtext are reported under the name "load".
    const char* name = "load";
    CScreenObjectList* monitor = MonitorOf(L, name);
    if (!monitor)
        return 0;
    const int count = lua_gettop(L);
    const std::string text = StringArgAt(L, 1, name);
    const std::string font = count >= 2 ? StringArgAt(L, 2, name) : std::string();
    const bool shadow = count >= 3 ? bren::CheckBoolArg(L, 3, name) : false;
    // The layer is the fourth argument here, while load and fader take it third.
    const std::string layer = count >= 4 ? StringArgAt(L, 4, name) : std::string();
    ScreenObjectRef object = monitor->LoadText(layer, text, font, shadow);
    lua_pushnumber(L, object->GetId());
    return 1;
}

int Delete(lua_State* L)
{
    const char* name = "delete";
    CScreenObjectList* monitor = MonitorOf(L, name);
    if (!monitor)
        return 0;
    monitor->Delete(static_cast<std::uint32_t>(bren::CheckIntArg(L, 1, name)));
    return 0;
}

int Clear(lua_State* L)
{
    CScreenObjectList* monitor = MonitorOf(L, "clear");
    if (!monitor)
        return 0;
    // The text is read for exactly one argument; with none or several the list gets an empty text.
    monitor->Clear(lua_gettop(L) == 1 ? StringArgAt(L, 1, "clear") : std::string());
    return 0;
}

// The member pointer picks the field, so the four getters share one body. During a move they
// return the position reached so far, not the target.
int Get(lua_State* L, float ScreenRect::*field)
{
    CScreenObjectList* monitor = MonitorOf(L, "get");
    if (!monitor)
        return 0;
    ScreenObjectRef object = FindObject(L, *monitor, "get");
    if (!object)
        return 0;
    lua_pushnumber(L, object->destination.*field);
    return 1;
}

int GetX(lua_State* L) { return Get(L, &ScreenRect::x); }
int GetY(lua_State* L) { return Get(L, &ScreenRect::y); }
int GetW(lua_State* L) { return Get(L, &ScreenRect::width); }
int GetH(lua_State* L) { return Get(L, &ScreenRect::height); }

// Runs the change on the object the first argument names; nothing for a missing object.
template <class Change>
int WithObject(lua_State* L, const char* name, Change change)
{
    CScreenObjectList* monitor = MonitorOf(L, name);
    if (!monitor)
        return 0;
    ScreenObjectRef object = FindObject(L, *monitor, name);
    if (!object)
        return 0;
    // The change returns the number of Lua results: 0 from the setters, 1 from Attach.
    return change(*object);
}

int SetMode(lua_State* L)
{
    const char* name = "setmode";
    return WithObject(L, name, [&](CScreenObject& object) {
        object.SetMode(BlendModeFromName(StringArgAt(L, 2, name)));
        return 0;
    });
}

// setpos and setsize: two numbers into a pair of the destination's fields.
int SetPair(lua_State* L, const char* name, float ScreenRect::*first, float ScreenRect::*second)
{
    return WithObject(L, name, [&](CScreenObject& object) {
        // Both numbers are read before either field is written, so a refused second one leaves the
        // object as it was.
        const float a = bren::CheckFloatArg(L, 2, name), b = bren::CheckFloatArg(L, 3, name);
        object.destination.*first = a;
        object.destination.*second = b;
        return 0;
    });
}

int SetPos(lua_State* L) { return SetPair(L, "setpos", &ScreenRect::x, &ScreenRect::y); }
int SetSize(lua_State* L) { return SetPair(L, "setsize", &ScreenRect::width, &ScreenRect::height); }

int SetSrc(lua_State* L)
{
    const char* name = "setsrc";
    return WithObject(L, name, [&](CScreenObject& object) {
        // Braces evaluate from left to right, so the arguments are checked in order 2 to 5, and
        // the source changes only once all four are read.
        const ScreenRect source{bren::CheckFloatArg(L, 2, name), bren::CheckFloatArg(L, 3, name), bren::CheckFloatArg(L, 4, name), bren::CheckFloatArg(L, 5, name)};
        object.source = source;
        return 0;
    });
}

int SetDiffuse(lua_State* L)
{
    const char* name = "setdiffuse";
    return WithObject(L, name, [&](CScreenObject& object) {
        object.SetColor(ColourArg(L, 2, name));
        return 0;
    });
}

int Centering(lua_State* L)
{
    const char* name = "centering";
    return WithObject(L, name, [&](CScreenObject& object) {
        // Any count other than two means both axes.
        const std::string axes = lua_gettop(L) == 2 ? StringArgAt(L, 2, name) : std::string("hv");
        // Uses the size at the time of the call: a width of 200 gives x = (640 - 200) * 0.5 = 220.
        // After a later setsize the object has to be centred again.
        if (axes.find('h') != std::string::npos)
            object.destination.x = (640.0f - object.destination.width) * 0.5f;
        if (axes.find('v') != std::string::npos)
            object.destination.y = (480.0f - object.destination.height) * 0.5f;
        return 0;
    });
}

// Attaches the action to the object, starts it and names it in the calling script state.
int Attach(lua_State* L, CScreenObject& object, CScreenAction* made)
{
    ScreenActionRef action(made);
    bren::CScriptState* state = bren::CScriptState::FromState(L);
    if (!state)
        throw bren::Common::CNullPointerException("null");
    // Start comes before the script receives the id: the move takes its starting point here and
    // the fade sets its first colour.
    object.AddAction(action);
    action->Start(object);
    // This id belongs to the action in the calling script state, not to the screen object, so it
    // is meant for sys.wait and sys.cancel rather than for the sprite bindings.
    lua_pushnumber(L, state->RegisterObject(action->GetHandle()));
    return 1;
}

int MoveTo(lua_State* L)
{
    const char* name = "moveto";
    return WithObject(L, name, [&](CScreenObject& object) {
        // The arguments are read before the action is created, so a refused one leaves the object
        // without a new action.
        const float x = bren::CheckFloatArg(L, 2, name), y = bren::CheckFloatArg(L, 3, name);
        const std::int32_t frames = bren::CheckIntArg(L, 4, name);
        return Attach(L, object, new CScreenMoveAction(x, y, frames));
    });
}

int Fade(lua_State* L)
{
    const char* name = "fade";
    return WithObject(L, name, [&](CScreenObject& object) {
        const D3DCOLOR from = ColourArg(L, 2, name), to = ColourArg(L, 3, name);
        const std::int32_t frames = bren::CheckIntArg(L, 4, name);
        return Attach(L, object, new CScreenFadeAction(from, to, frames));
    });
}

// The texts are the names scripts call, so renaming one breaks scripts. The null pair ends the
// list, as Lua expects of a luaL_Reg array.
constexpr luaL_Reg kSprite[] = {
    {"load", &Load},
    {"fader", &Fader},
    {"loadtext", &LoadText},
    {"delete", &Delete},
    {"clear", &Clear},
    {"getX", &GetX},
    {"getY", &GetY},
    {"getW", &GetW},
    {"getH", &GetH},
    {"setmode", &SetMode},
    {"setpos", &SetPos},
    {"setsize", &SetSize},
    {"setsrc", &SetSrc},
    {"setdiffuse", &SetDiffuse},
    {"centering", &Centering},
    {"moveto", &MoveTo},
    {"fade", &Fade},
    {nullptr, nullptr},
};

} // namespace

bool OpenSpriteLibrary(bren::CLuaState& state)
{
    state.Register<kSprite>("sprite");
    state.Pop(1);
    return true;
}

} // namespace thv
