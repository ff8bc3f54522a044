/*
 * Gives scripts the "sys" library: loading code, logging, game texts, random numbers, sound,
 * fonts, web requests, arena battles and waiting. Bindings that start something lasting hand an
 * object to the calling script state and return its id. sys.wait gathers such ids into a
 * CWaitForObjects condition and yields, and the objects defined here end the wait by calling
 * Finish from Tick. OpenSysLibrary registers the bindings, opens four standard Lua libraries and
 * then replaces or removes their code loaders, so the order inside it matters.
 */
#include "game/script/sys_library.h"

#include <cfloat>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/gfx/gdi_font.h"
#include "framework/gfx/glyph_cache.h"
#include "framework/io/base64.h"
#include "framework/io/checksum.h"
#include "framework/scene/weight_table.h"
#include "framework/sound/sound_manager.h"
#include "framework/script/lua_state.h"
#include "framework/script/script_log.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/resource/media.h"
#include "game/app/version.h"
#include "game/data/enemy_tables.h"
#include "game/data/quest_table.h"
#include "game/item/item.h"
#include "game/script/library_args.h"
#include "game/script/script_chunk_cache.h"
#include "game/script/vec3_library.h"
#include "game/world/arena/arena_scene.h"
#include "game/world/map/scene.h"
#include "game/world/map/scene_commands.h"

namespace thv {

// Polls the handle given by StopBgm. A handle that was empty from the start, as when there is no
// sound manager, finishes on the first tick.
void CMusicFadeWait::Tick()
{
    if (fade_.empty())
        Finish();
}

// A missing sound manager counts as idle; otherwise a script waiting on stopbgmall would hang in a
// run without sound.
void CMusicIdleWait::Tick()
{
    bren::CSoundManager* sound = GetSoundManagerIfAny();
    if (!sound || sound->IsBgmIdle())
        Finish();
}

// The state is kept as a plain pointer and used again in Tick, so it must outlive this object.
// HttpRequest fits that by adding the object to the same state's waiting objects.
CScriptWebRequest::CScriptWebRequest(bren::CScriptState& state, const std::string& variable,
                                     const OnlineRequestRef& request)
    : state_(&state), variable_(variable), request_(request)
{
}

// A request still held here has not delivered its reply, so it is given back. After a delivery
// request_ is empty and there is nothing to do.
CScriptWebRequest::~CScriptWebRequest()
{
    if (request_)
        ReleaseRequest(request_);
}

void CScriptWebRequest::Tick()
{
    // Nothing is touched until the request is done. An empty request_ means that the reply has
    // already been handed over.
    if (IsReleased() || !request_ || !request_->IsDone())
        return;
    bren::ref_object<bren::CHttpReply> reply(new bren::CHttpReply(request_->GetReply()));
    // The script receives a text handle that names the reply in the registry, not the reply
    // itself.
    const std::string handle = bren::CTextHandleRegistry::Instance().Add(reply);
    lua_State* L = state_->GetState();
    lua_pushlstring(L, handle.data(), handle.size());
    // The global must be set before Finish lets a waiting script go on, since that script reads it
    // right after the wait.
    lua_setglobal(L, variable_.c_str());
    request_.release();
    Finish();
}

void CScriptTimer::Tick()
{
    // The count has to fall below zero, so a timer of n frames finishes on tick n + 1: starting at
    // 2, the ticks leave 1, 0 and -1. A timer of 0 or less finishes on its first tick.
    if (--frames_ < 0)
        Finish();
}

// A handle becomes empty once its object is gone, so the wait is over when all of them are empty.
// A condition without handles counts as done, which PrepareWait uses to skip the suspension.
bool CWaitForObjects::IsDone()
{
    for (const bren::HandleEntry& handle : handles_)
        if (!handle.empty())
            return false;
    return true;
}

namespace {

// Bindings that keep objects need the script state that runs them.
// The texts of a table's number and string values in traversal order, read on the calling
// thread's own stack.
void ReadTexts(lua_State* L, int position, std::vector<std::string>& out)
{
    // The nil key starts the traversal. The position must be counted from the bottom of the stack,
    // because the keys and values pushed here would shift a negative index.
    lua_pushnil(L);
    while (lua_next(L, position) != 0) {
        int type = lua_type(L, -1);
        if (type == LUA_TNUMBER || type == LUA_TSTRING) {
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length); // a value, so converting it is harmless
            out.emplace_back(text, length);
        }
        // Drops the value but leaves the key, from which lua_next continues.
        lua_settop(L, -2);
    }
}

// The pairs of a table whose key and value are numbers or strings, as texts, read on the calling
// thread's own stack (a coroutine of the script has its own).
void ReadTextMap(lua_State* L, int position, std::map<std::string, std::string>& out)
{
    lua_pushnil(L);
    while (lua_next(L, position) != 0) {
        const int keyType = lua_type(L, -2), valueType = lua_type(L, -1);
        if ((keyType == LUA_TNUMBER || keyType == LUA_TSTRING) && (valueType == LUA_TNUMBER || valueType == LUA_TSTRING)) {
            lua_pushvalue(L, -2); // converting the key in place would break lua_next
            size_t keyLength = 0, valueLength = 0;
            const char* key = lua_tolstring(L, -1, &keyLength);
            // The key's copy now lies on top, which moves the value from -1 to -2.
            const char* value = lua_tolstring(L, -2, &valueLength);
            // The number 1 and the text "1" become the same key here; whichever is visited last
            // wins.
            out[std::string(key, keyLength)] = std::string(value, valueLength);
            // Removes the key's copy; the settop after the block removes the value, and the
            // original key stays for lua_next.
            lua_settop(L, -2);
        }
        lua_settop(L, -2);
    }
}

// The ids an argument of sys.wait or sys.cancel names: a number, or a table of numbers or
// numeric texts (decimal, or hexadecimal after "0x"). False for any other type.
bool ReadIds(lua_State* L, int position, std::vector<std::int32_t>& ids)
{
    int type = lua_type(L, position);
    if (type == LUA_TNUMBER) {
        ids.push_back(bren::TruncateToInt(lua_tonumber(L, position)));
        return true;
    }
    // A text given directly is refused, even "12", while the same text inside a table is accepted.
    if (type != LUA_TTABLE)
        return false;
    std::vector<std::string> texts;
    ReadTexts(L, position, texts);
    for (const std::string& text : texts) {
        std::int32_t id = 0;
        // Texts that are not numbers are passed over without an error, so a table may hold other
        // entries beside its ids.
        if (bren::ParseInt(text.c_str(), id))
            ids.push_back(id);
    }
    return true;
}

int Version(lua_State* L)
{
    // A fixed number, separate from the game version that version_major and version_minor report.
    lua_pushnumber(L, 4);
    return 1;
}

int VersionMajor(lua_State* L)
{
    lua_pushnumber(L, GetVersionMajor());
    return 1;
}

int VersionMinor(lua_State* L)
{
    lua_pushnumber(L, GetVersionMinor());
    return 1;
}

int MediaRootPath(lua_State* L)
{
    std::string folder = bren::GetModuleDirectory();
    lua_pushlstring(L, folder.data(), folder.size());
    return 1;
}

int RegistResource(lua_State* L)
{
    const char* name = "registresource";
    std::string folder = StringArgAt(L, 1, name);
    std::string archive = StringArgAt(L, 2, name);
    StringArgAt(L, 3, name); // required, takes no further part
    lua_pushboolean(L, RegisterArchive(folder, archive) ? 1 : 0);
    return 1;
}

// The results of a load that answered status and pushed what it did above top: the function,
// or nil and Lua's message, or nil and the reason when the load pushed nothing.
int LoadResults(lua_State* L, int top, int status, const std::string& reason)
{
    // Status 0 with nothing pushed is not a success: it falls through to the last case, nil and
    // the reason.
    if (status == 0 && lua_gettop(L) > top)
        return 1;
    if (status != 0 && lua_gettop(L) > top) {
        // Keeps just the message above top and then slides nil beneath it, so the script receives
        // nil first and the message second.
        lua_settop(L, top + 1);
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    lua_settop(L, top);
    lua_pushnil(L);
    lua_pushlstring(L, reason.data(), reason.size());
    return 2;
}

// Pushes the function of the cached chunk of that name, or nil and a reason: Lua's message, or
// the name itself when the file cannot be read. Answers the number of results.
int PushFileFunction(lua_State* L, const std::string& fileName)
{
    // Taken before the load, so that LoadResults can tell what the load pushed from the caller's
    // arguments.
    int top = lua_gettop(L);
    bren::ref_object<bren::CScriptChunk> chunk = CScriptChunkCache::Instance().Get(fileName);
    int status = 0;
    try {
        status = chunk->Load(L);
    } catch (const bren::Common::CException& error) {
        // A file that is not there is a failed load here, not an error of the run.
        std::string text = error.what(), notFound = "NotFound:" + fileName;
        // Only the end of the message is compared, so any text in front of it does not matter. An
        // error about another file, or of another kind, is thrown on to the caller.
        if (text.size() < notFound.size() || text.compare(text.size() - notFound.size(), notFound.size(), notFound) != 0)
            throw;
        // LoadResults only asks whether the status is zero, so this value does no more than mark
        // the failure.
        status = 5;
    }
    const std::string& error = chunk->GetCompileError();
    return LoadResults(L, top, status, status != 0 && !error.empty() ? error : fileName);
}

int LoadFile(lua_State* L)
{
    return PushFileFunction(L, StringArgAt(L, 1, "loadfile"));
}

int LoadString(lua_State* L)
{
    std::string text = StringArgAt(L, 1, "loadstring");
    // Text is only ever source: compiled bytecode loads from the game's data only.
    if ((text.size() > 4 && text.compare(0, 4, "G0x1") == 0) || (!text.empty() && text[0] == LUA_SIGNATURE[0])) {
        // The first byte of Lua's own binary signature is enough to refuse a text, while the
        // "G0x1" prefix counts only when more text follows it.
        lua_pushnil(L);
        lua_pushstring(L, "loadstring: compiled chunks are not loaded from text");
        return 2;
    }
    int top = lua_gettop(L);
    int status = 0;
    std::string error;
    {
        // The chunk exists only within this block. Its status and error text are copied out, since
        // LoadResults needs them after it is gone.
        bren::CScriptChunk chunk;
        chunk.SetSourceText(text);
        status = chunk.Load(L);
        error = chunk.GetCompileError();
    }
    return LoadResults(L, top, status, status == 0 ? std::string("loadstring: empty text") : error);
}

// The loaded function, or the failure's two results; answers the count and leaves nothing with
// a destructor alive for the caller's unprotected call.
int LoadForDoFile(lua_State* L, int argCount)
{
    // Anything but one result is the pair of nil and reason, which DoFile returns unchanged.
    int results = PushFileFunction(L, StringArgAt(L, 1, "dofile"));
    if (results != 1)
        return results;
    // Copies the remaining arguments above the function, where lua_call expects them. Only nil,
    // booleans, numbers and texts can be passed on; a table or function is an argument error.
    for (int i = 2; i <= argCount; ++i) {
        int type = lua_type(L, i);
        if (type != LUA_TNIL && type != LUA_TBOOLEAN && type != LUA_TNUMBER && type != LUA_TSTRING)
            bren::ThrowArgumentError("dofile", i);
        lua_pushvalue(L, i);
    }
    return 1;
}

int DoFile(lua_State* L)
{
    int n = lua_gettop(L);
    if (LoadForDoFile(L, n) != 1)
        return 2;
    // For dofile("a", 1, 2) n is 3: the stack holds the three arguments, the function and copies
    // of 1 and 2, and the call consumes the function with its n - 1 = 2 arguments. Everything
    // above n afterwards is a result of the file, however many there are. The call is unprotected,
    // so an error in the file reaches the calling script.
    lua_call(L, n - 1, LUA_MULTRET);
    return lua_gettop(L) - n;
}

// One line per argument: "<position> <type>=<value>".
std::string DumpValues(lua_State* L)
{
    // log("a", true) produces the lines "1 string=a" and "2 boolean=true".
    std::string text;
    int top = lua_gettop(L);
    for (int i = 1; i <= top; ++i) {
        int type = lua_type(L, i);
        const char* typeName = lua_typename(L, type);
        std::string value;
        switch (type) {
        case LUA_TNIL: value = "nil"; break;
        case LUA_TBOOLEAN: value = lua_toboolean(L, i) ? "true" : "false"; break;
        // Lua names both kinds of userdata "userdata", so the value is what tells the light kind
        // apart.
        case LUA_TLIGHTUSERDATA: value = std::string("light") + "userdata"; break;
        case LUA_TNUMBER:
        case LUA_TSTRING: {
            lua_pushvalue(L, i); // converting a copy leaves the argument as it was
            size_t length = 0;
            const char* chars = lua_tolstring(L, -1, &length);
            value.assign(chars, length);
            lua_settop(L, -2);
            break;
        }
        case LUA_TTABLE: value = "table"; break;
        case LUA_TFUNCTION: value = "function"; break;
        case LUA_TUSERDATA: value = "userdata"; break;
        case LUA_TTHREAD: value = "thread"; break;
        default: break;
        }
        // The value is appended rather than formatted, so percent signs and zero bytes in a
        // script's text come through unchanged.
        text += bren::FormatString("%d %s=", i, typeName ? typeName : "null") + value + "\n";
    }
    return text;
}

int Log(lua_State* L)
{
    std::string text = DumpValues(L);
    std::ostream& log = bren::GetLogStream();
    log << text << "\n";
    // Flushing on each call gets the lines out before the script continues, which matters when the
    // next step ends the program.
    log.flush();
    return 0;
}

int Alert(lua_State* L)
{
    bren::WriteLog(DumpValues(L), "sys.alert");
    return 0;
}

int String(lua_State* L)
{
    // The lookup answers the key itself when it has no text: keep the key alive while reading.
    std::string key = StringArgAt(L, 1, "string");
    const std::string& text = LookupText(key);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// A mob core id whose enemy does not exist is refused as a null record.
int ItemNameBinding(lua_State* L)
{
    const std::string name = GetItemName(static_cast<std::uint32_t>(bren::CheckIntArg(L, 1, "itemname")));
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

// An id that names no record is refused as a null record.
int EnemyName(lua_State* L)
{
    const auto id = static_cast<std::uint32_t>(bren::CheckIntArg(L, 1, "enemyname"));
    const std::string name = GetEnemyName(FindEnemyRecord(id)[0]);
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int QuestName(lua_State* L)
{
    const auto id = static_cast<std::uint32_t>(bren::CheckIntArg(L, 1, "questname"));
    const std::string& name = FindQuestRecord(id)[0].text1;
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

// Sets the wait condition and answers true when the run must suspend.
bool PrepareWait(lua_State* L)
{
    bren::CScriptState& state = StateOf(L);
    bren::ref_object<CWaitForObjects> condition(new CWaitForObjects());
    int top = lua_gettop(L);
    for (int i = 1; i <= top; ++i) {
        // A nil is skipped, so a script can pass on the missing result of a binding that found no
        // object.
        if (lua_type(L, i) == LUA_TNIL)
            continue;
        std::vector<std::int32_t> ids;
        if (!ReadIds(L, i, ids))
            bren::ThrowArgumentError("wait", i);
        for (std::int32_t id : ids) {
            // An id whose object is already gone adds nothing, so waiting for something finished
            // does not hold the script.
            bren::HandleEntry handle = state.FindObject(id);
            if (!handle.empty())
                condition->Add(handle);
        }
    }
    // With nothing left to wait for, the script simply goes on within the same run.
    if (condition->IsDone())
        return false;
    // Only the run itself can suspend: not a coroutine of the script, not a call from the host.
    if (L != state.GetState() || state.GetRunState() != bren::CScriptState::Running)
        return false;
    state.SetWaitCondition(bren::ref_object<bren::CWaitCondition>(condition));
    return true;
}

int Wait(lua_State* L)
{
    // The vectors and references used for the condition are gone once PrepareWait returns.
    // lua_yield may leave this function without running destructors, depending on the Lua version,
    // so no object that owns something should be alive here.
    if (!PrepareWait(L))
        return 0;
    return lua_yield(L, 0);
}

// Unlike wait, this refuses nil as an argument error. The arguments are handled one after another,
// so the objects named before a refused argument have already been cancelled. Ids without an
// object are ignored.
int Cancel(lua_State* L)
{
    bren::CScriptState& state = StateOf(L);
    int top = lua_gettop(L);
    for (int i = 1; i <= top; ++i) {
        std::vector<std::int32_t> ids;
        if (!ReadIds(L, i, ids))
            bren::ThrowArgumentError("cancel", i);
        for (std::int32_t id : ids)
            if (bren::CHandleObject* object = state.FindObjectTarget(id))
                object->Cancel();
    }
    return 0;
}

int TimerF(lua_State* L)
{
    std::int32_t frames = bren::CheckIntArg(L, 1, "timer_f");
    bren::CScriptState& state = StateOf(L);
    bren::ref_object<bren::CHandleObject> timer(new CScriptTimer(frames));
    // The state gets the timer first, then gives it the id by which sys.wait and sys.cancel can
    // name it.
    state.AddWaiting(timer);
    lua_pushnumber(L, state.RegisterObject(timer->GetHandle()));
    return 1;
}

int RandI(lua_State* L)
{
    const char* name = "rand_i";
    int count = lua_gettop(L);
    if (count == 0) {
        // The remainder lies between 0 and 0x7FFFFFFE, so the result is never negative.
        lua_pushnumber(L, bren::GetRandom().Next() % 0x7FFFFFFFu);
        return 1;
    }
    if (count == 1) {
        std::int32_t n = bren::CheckIntArg(L, 1, name);
        // A negative bound is logged and answered with 0 instead of raising an error.
        if (n < 0) {
            bren::ScriptWriteLog(bren::FormatString("Invalid Argument:rand_i %d", n));
            lua_pushnumber(L, 0);
            return 1;
        }
        // The bound itself can come up: rand_i(5) gives 0 to 5. The addition is unsigned, so even
        // n = 0x7FFFFFFF gives a valid divisor, 0x80000000, and n = 0 divides by 1 and gives 0.
        lua_pushnumber(L, bren::GetRandom().Next() % (static_cast<std::uint32_t>(n) + 1u));
        return 1;
    }
    std::int32_t lo = bren::CheckIntArg(L, 1, name);
    std::int32_t hi = bren::CheckIntArg(L, 2, name);
    if (hi < lo)
        std::swap(lo, hi);
    // Both ends count, so -2 and 3 give a span of 6. Unsigned arithmetic keeps large distances
    // from overflowing, but the full signed range wraps to 0, which has to be caught below before
    // the remainder divides by it.
    std::uint32_t span = static_cast<std::uint32_t>(hi) - static_cast<std::uint32_t>(lo) + 1u;
    std::uint32_t u = bren::GetRandom().Next();
    if (span == 0) {
        // The whole 32-bit range: every output is already in it.
        bren::ScriptWriteLog(bren::FormatString("Invalid Argument:rand_i %d %d", lo, hi));
        lua_pushnumber(L, static_cast<std::int32_t>(u));
        return 1;
    }
    // With lo = -2, a span of 6 and u = 10, the remainder is 4 and the result 2. The sum wraps as
    // unsigned and is turned back into a signed number at the end.
    lua_pushnumber(L, static_cast<std::int32_t>(static_cast<std::uint32_t>(lo) + u % span));
    return 1;
}

int RandF(lua_State* L)
{
    const char* name = "rand_f";
    int count = lua_gettop(L);
    // Without arguments the range is 0 to FLT_MAX, and a single argument replaces only the upper
    // bound. Two bounds are passed on in the order given; unlike rand_i, nothing swaps them.
    float lo = 0.0f, hi = FLT_MAX;
    if (count == 1) {
        hi = bren::CheckFloatArg(L, 1, name);
    } else if (count >= 2) {
        lo = bren::CheckFloatArg(L, 1, name);
        hi = bren::CheckFloatArg(L, 2, name);
    }
    lua_pushnumber(L, bren::CMersenneTwister::ScaleToRange(bren::GetRandom().Next(), lo, hi));
    return 1;
}

// Draws a position at random, weighted by the numbers in the table. The result counts from 0, not
// from 1 as Lua lists do, and is -1 when no entry has a usable weight.
int Choose(lua_State* L)
{
    std::vector<std::string> texts;
    if (lua_type(L, 1) == LUA_TTABLE)
        ReadTexts(L, 1, texts);
    bren::CWeightTable table;
    // Translates slots of the weight table back to places in the argument. For the weights 5, 0
    // and 10 it holds 0 and 2, because the zero is left out, so a pick of slot 1 returns 2.
    std::vector<std::int32_t> positions;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::int32_t weight = 0;
        if (!bren::ParseInt(texts[i].c_str(), weight) || weight <= 0)
            continue;
        // The position is recorded only if the table took the weight; otherwise the slots and
        // positions would no longer match.
        if (table.Add(static_cast<std::uint32_t>(weight)))
            positions.push_back(static_cast<std::int32_t>(i));
    }
    if (positions.empty()) {
        bren::ScriptWriteLog("Invalid Argument:choose");
        lua_pushnumber(L, -1);
        return 1;
    }
    int k = table.Pick(bren::GetRandom().Next());
    lua_pushnumber(L, k < 0 ? -1 : positions[static_cast<std::size_t>(k)]);
    return 1;
}

int So(lua_State* L)
{
    std::string text = StringArgAt(L, 1, "so");
    bren::CSha1 sha;
    sha.Update(text.data(), static_cast<std::uint32_t>(text.size()));
    // Final closes the SHA-1 over the bytes added so far and must come before the digest is read.
    sha.Final();
    std::string digest = sha.GetHexDigest();
    lua_pushlstring(L, digest.data(), digest.size());
    return 1;
}

int Cr(lua_State* L)
{
    std::string text = StringArgAt(L, 1, "cr");
    lua_pushnumber(L, bren::CalcCrc32(text.data(), static_cast<std::uint32_t>(text.size())));
    return 1;
}

int EncodeBase64(lua_State* L)
{
    std::string text = StringArgAt(L, 1, "encode_base64");
    std::string out = bren::Base64EncodeToString(text.data(), static_cast<std::uint32_t>(text.size()),
                                                 bren::BASE64_NO_BREAKS);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

int GetTickCount(lua_State* L)
{
    // Counts the frames of the calling script state, not milliseconds as the Windows function of
    // the same name does.
    lua_pushnumber(L, StateOf(L).GetFrameCount());
    return 1;
}

int Se(lua_State* L)
{
    bren::CheckArgType(L, 1, LUA_TNUMBER, "se");
    PlaySe(bren::TruncateToInt(lua_tonumber(L, 1)));
    return 0;
}

int PlayBgm(lua_State* L)
{
    const std::string name = StringArgAt(L, 1, "playbgm");
    // Without a sound manager the name is still checked, but nothing is played.
    if (bren::CSoundManager* sound = GetSoundManagerIfAny())
        sound->PlayBgm(name);
    return 0;
}

// Adds the object to the state's waiting objects and returns its id.
int PushWaiting(lua_State* L, bren::CHandleObject* made)
{
    bren::ref_object<bren::CHandleObject> object(made);
    bren::CScriptState& state = StateOf(L);
    state.AddWaiting(object);
    lua_pushnumber(L, state.RegisterObject(object->GetHandle()));
    return 1;
}

int StopBgm(lua_State* L)
{
    const std::string name = StringArgAt(L, 1, "stopbgm");
    // Stays empty when there is no sound manager. The script still gets an id to wait for, and
    // CMusicFadeWait finishes on its first tick.
    bren::SoundHandle fade;
    if (bren::CSoundManager* sound = GetSoundManagerIfAny())
        fade = sound->StopBgmByName(name, 2000);
    return PushWaiting(L, new CMusicFadeWait(fade));
}

int StopBgmAll(lua_State* L)
{
    if (bren::CSoundManager* sound = GetSoundManagerIfAny())
        sound->StopAllBgm(2000);
    // Several pieces may be stopping at once, so this waits for the manager as a whole rather than
    // for one sound handle.
    return PushWaiting(L, new CMusicIdleWait());
}

int GetBaseScreenW(lua_State* L)
{
    // With the height of 480 below, this is the same screen size that sprite.centering calculates
    // with; the two libraries must agree for scripts that mix them.
    lua_pushnumber(L, 640);
    return 1;
}

int GetBaseScreenH(lua_State* L)
{
    lua_pushnumber(L, 480);
    return 1;
}

int Centering(lua_State* L)
{
    const float total = bren::CheckFloatArg(L, 1, "centering");
    const float size = bren::CheckFloatArg(L, 2, "centering");
    // centering(640, 200) gives 220. A size larger than the total gives a negative offset: 640 and
    // 700 give -30.
    lua_pushnumber(L, (total - size) * 0.5f);
    return 1;
}

int RegistFont(lua_State* L)
{
    const char* name = "registFont";
    const std::string face = StringArgAt(L, 1, name);
    const std::int32_t width = bren::CheckIntArg(L, 2, name);
    const std::int32_t height = bren::CheckIntArg(L, 3, name);
    const std::int32_t weight = bren::CheckIntArg(L, 4, name);
    const std::string fontName = StringArgAt(L, 5, name);
    const std::int32_t cacheWidth = bren::CheckIntArg(L, 6, name);
    const std::int32_t cacheHeight = bren::CheckIntArg(L, 7, name);
    const bren::CGdiFont font(width, height, face.c_str(), weight, 1, 0, 0, 0);
    // The returned pointer goes to the script as a number. A double holds whole numbers exactly up
    // to 2^53, and the script must hand back the same number unchanged for unregistFont to find
    // the font.
    bren::CGlyphCache* cache =
        bren::RegisterFont(font, fontName, static_cast<UINT>(cacheWidth), static_cast<UINT>(cacheHeight));
    // The font's number is its registry key; unregistFont only looks it up.
    lua_pushnumber(L, static_cast<double>(reinterpret_cast<std::uintptr_t>(cache)));
    return 1;
}

int UnregistFont(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TNUMBER)
        return 0;
    const double number = lua_tonumber(L, 1);
    // Zero, negative numbers, NaN and anything from 2^64 upwards are ignored, because converting a
    // double that the integer type cannot hold is undefined in C++.
    if (number > 0.0 && number < 18446744073709551616.0)
        bren::UnregisterFont(reinterpret_cast<bren::CGlyphCache*>(static_cast<std::uintptr_t>(number)));
    return 0;
}

int TaskChange(lua_State* L)
{
    const char* name = "taskChange";
    // The current scene is read from the script global g_map; without one the call fails with the
    // text "Failedg:taskChange g_map".
    auto* scene = static_cast<CScene*>(bren::PeekLightGlobal(L, "g_map"));
    if (!scene)
        throw bren::Common::CException(bren::FormatString("%s%c:%s %s", "Failed", 'g', name, "g_map"));
    // Every argument is read before the change is posted: a refused one leaves nothing queued.
    bren::ref_object<CTaskChangeCommand> command(new CTaskChangeCommand(StringArgAt(L, 1, name)));
    const int top = lua_gettop(L);
    for (int i = 2; i <= top; ++i)
        command->AddArgument(StringArgAt(L, i, name));
    // The change is queued with the scene rather than carried out here, so the call returns to the
    // script first.
    scene->PostCommand(DeferredCommandRef(command));
    return 0;
}

int SetSystemGameState(lua_State*)
{
    CGameState::GetInstance().LoadSystemState();
    return 0;
}

int HttpRequest(lua_State* L)
{
    // Argument errors of httprequest are reported under the name "post".
    const char* name = "post";
    const std::string variable = StringArgAt(L, 1, name);
    bren::CheckTableArg(L, 2, name);
    OnlineFieldsRef fields(new OnlineFields());
    // Pairs with a table, boolean or function as key or value are left out, so only flat text
    // fields reach the request.
    ReadTextMap(L, 2, *fields);
    bren::CScriptState& state = StateOf(L);
    // The request's host comes from the network configuration only (the script origin drops
    // any "HOST" the table sets).
    OnlineRequestRef request(new COnlineRequest(fields, RequestOrigin::kScript));
    request->Start();
    // The returned id is what sys.wait needs: once that object finishes, the global named in the
    // first argument holds the reply's handle.
    return PushWaiting(L, new CScriptWebRequest(state, variable, request));
}

// A group of the id and owner whose items are the registered items the members text names.
CArenaGroup MakeArenaGroup(std::int32_t id, const std::string& owner, const std::string& members)
{
    CArenaGroup group(id, owner, std::string(), std::string(), 0, 0, 0, -1, std::string(), CArenaGroup::kNoLevel);
    // Empty entries of the parsed list are dropped, so a group can hold fewer items than the text
    // names.
    for (const ItemRef& item : ParseHandleList(members))
        if (item)
            group.AddItem(item);
    return group;
}

ArmlRef MakeDuel(lua_State* L, const char* name)
{
    const std::string owner = StringArgAt(L, 1, name);
    const std::string members = StringArgAt(L, 2, name);
    // Only the low 8 bits are kept, so a level of 300 becomes 44.
    const std::uint8_t level = static_cast<std::uint8_t>(bren::CheckIntArg(L, 3, name));
    const ArenaItems list = ParseHandleList(members);
    // Three rounds of three: a shorter list would leave rounds without their fighters.
    if (list.size() < 9)
        bren::ThrowArgumentError(name, 2);
    ArmlRef arml(new CArml());
    arml->SetType(2);
    // Entries 0 to 2 fight in the first round, 3 to 5 in the second and 6 to 8 in the third;
    // entries beyond the ninth are not used. An empty entry still takes up its place, so the
    // others stay in their rounds.
    for (std::size_t round = 0; round < 3; ++round) {
        CArenaGroup group(-2, owner, std::string(), std::string(), 0, 0, 0, -1, std::string(), level);
        for (std::size_t i = round * 3; i < round * 3 + 3; ++i)
            if (list[i])
                group.AddItem(list[i]);
        arml->AddRound(group);
    }
    return arml;
}

ArmlRef MakeJoin(lua_State* L, const char* name)
{
    const std::string file = StringArgAt(L, 1, name);
    const std::string owner = StringArgAt(L, 2, name);
    const std::string members = StringArgAt(L, 3, name);
    ArmlRef arml(new CArml(file));
    const CArenaGroup group = MakeArenaGroup(1, owner, members);
    // The same group joins each round the definition already has, in front of the groups there. A
    // definition without rounds gains none.
    for (ArenaRound& round : arml->GetRounds())
        round.insert(round.begin(), group);
    arml->SetHoldRounds(true);
    return arml;
}

ArmlRef MakeTeams(lua_State* L, const char* name, int count)
{
    const std::string ownerA = StringArgAt(L, 1, name);
    const std::string membersA = StringArgAt(L, 2, name);
    const std::string ownerB = StringArgAt(L, 3, name);
    const std::string membersB = StringArgAt(L, 4, name);
    ArmlRef arml(new CArml());
    for (const CArenaGroup& group : {MakeArenaGroup(1, ownerA, membersA), MakeArenaGroup(-2, ownerB, membersB)}) {
        // Each group is inserted at the front, so when both passes receive the same round the
        // second team stands before the first.
        ArenaRound& round = arml->GetEntry(-1);
        round.insert(round.begin(), group);
    }
    // Type 1 holds unless a fifth argument names another.
    arml->SetType(1);
    if (count == 5)
        arml->SetType(ParseArenaType(StringArgAt(L, 5, name)));
    return arml;
}

int MakeArml(lua_State* L)
{
    const char* name = "makeArml";
    // The number of arguments chooses the form. Owner, members and a numeric level make a duel;
    // three arguments ending in anything but a number join a group to a definition file; four or
    // five describe two teams; any other count gives an empty definition. A level passed as the
    // text "5" therefore selects the file form.
    const int count = lua_gettop(L);
    ArmlRef arml;
    if (count == 3 && lua_type(L, 3) == LUA_TNUMBER)
        arml = MakeDuel(L, name);
    else if (count == 3)
        arml = MakeJoin(L, name);
    else if (count == 4 || count == 5)
        arml = MakeTeams(L, name, count);
    else
        arml = ArmlRef(new CArml());
    // The prefix is the one simulateArena asks for when it turns the text back into a definition.
    const std::string handle = "arml:" + bren::CTextHandleRegistry::Instance().Add(arml);
    lua_pushlstring(L, handle.data(), handle.size());
    return 1;
}

int ArenaGroupB64(lua_State* L)
{
    const char* name = "arenaGroupB64";
    const std::string owner = StringArgAt(L, 1, name);
    const std::string members = StringArgAt(L, 2, name);
    const std::string comment = StringArgAt(L, 3, name);
    const std::string side = StringArgAt(L, 4, name);
    // The id tells the sides apart: 1 for "player" and -2 for any other text, the same ids that
    // MakeTeams gives its first and second team.
    CArenaGroup group = MakeArenaGroup(side == "player" ? 1 : -2, owner, members);
    if (!comment.empty())
        group.SetComment(comment);
    // Without a number in fifth place the group keeps kNoLevel from MakeArenaGroup. A number is
    // cut to its low 8 bits.
    if (lua_gettop(L) >= 5 && lua_type(L, 5) == LUA_TNUMBER)
        group.SetLevel(static_cast<std::uint8_t>(bren::TruncateToInt(lua_tonumber(L, 5))));
    const std::string text = group.Export();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int SimulateArena(lua_State* L)
{
    const std::string handle = StringArgAt(L, 1, "simulateArena");
    ArmlRef* found = bren::ParseTextHandle<CArml>(handle, "arml:");
    // Stays empty both for an unknown handle and for a battle that fails, so a script sees just an
    // empty text, and the script log tells which it was.
    std::string result;
    if (found && *found) {
        ArmlRef definition = *found; // the registry may sweep while the battle runs
        // A battle that cannot start answers no winner; the reason goes to the script log, as
        // an exception must not cross the script engine.
        try {
            CArenaScene scene;
            result = scene.Simulate(definition);
        } catch (const std::exception& e) {
            bren::ScriptWriteLog(std::string("simulateArena: ") + e.what());
            result.clear();
        }
    } else {
        bren::ScriptWriteLog("simulateArena: no arena definition " + handle);
    }
    lua_pushlstring(L, result.data(), result.size());
    return 1;
}

int Bloom(lua_State* L)
{
    lua_pushboolean(L, CGameState::GetInstance().bloom ? 1 : 0);
    return 1;
}

// In registration order.
constexpr luaL_Reg kSys[] = {
    {"version", &Version},
    {"version_major", &VersionMajor},
    {"version_minor", &VersionMinor},
    {"mediarootpath", &MediaRootPath},
    {"registresource", &RegistResource},
    {"loadfile", &LoadFile},
    {"loadstring", &LoadString},
    {"dofile", &DoFile},
    {"log", &Log},
    {"alert", &Alert},
    {"string", &String},
    {"itemname", &ItemNameBinding},
    {"enemyname", &EnemyName},
    {"questname", &QuestName},
    {"wait", &Wait},
    {"cancel", &Cancel},
    {"timer_f", &TimerF},
    {"rand_i", &RandI},
    {"rand_f", &RandF},
    {"choose", &Choose},
    {"so", &So},
    {"cr", &Cr},
    {"getTickCount", &GetTickCount},
    {"encode_base64", &EncodeBase64},
    {"se", &Se},
    {"playbgm", &PlayBgm},
    {"stopbgm", &StopBgm},
    {"stopbgmall", &StopBgmAll},
    {"getBaseScreenW", &GetBaseScreenW},
    {"getBaseScreenH", &GetBaseScreenH},
    {"centering", &Centering},
    {"registFont", &RegistFont},
    {"unregistFont", &UnregistFont},
    {"taskChange", &TaskChange},
    {"setSystemGameState", &SetSystemGameState},
    {"httprequest", &HttpRequest},
    {"makeArml", &MakeArml},
    {"arenaGroupB64", &ArenaGroupB64},
    {"simulateArena", &SimulateArena},
    {"bloom", &Bloom},
    {nullptr, nullptr},
};

// Lua's own loaders of the base library, made safe: files are reached only through sys, and
// text is only ever compiled as source (a binary chunk from text is refused).
int SourceOnlyLoadString(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    // As in Lua's own loadstring, the text itself serves as the chunk name in messages when none
    // is given.
    const char* chunkName = luaL_optstring(L, 2, text);
    // One byte decides, since source text does not begin with the escape character that starts
    // Lua's signature. An empty text passes and compiles to a function that does nothing.
    if (length > 0 && text[0] == LUA_SIGNATURE[0]) {
        lua_pushnil(L);
        lua_pushstring(L, "compiled chunks are not loaded from text");
        return 2;
    }
    if (luaL_loadbuffer(L, text, length, chunkName) == 0)
        return 1;
    // The compiler's message is on top; nil is slid beneath it to give the usual pair of nil and
    // message.
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// Carries what ReadBlock must remember between the calls of one lua_load. first holds until a
// block with text has been examined; binary tells SourceOnlyLoad that the input was cut off on
// purpose rather than at its end.
struct BlockReader {
    lua_State* state;
    bool first = true;
    bool binary = false;
};

// lua_load calls this whenever it needs more text, and it in turn calls the script's function at
// stack index 1. A nil from that function ends the source; a value that is neither text nor number
// raises a Lua error.
const char* ReadBlock(lua_State* L, void* data, size_t* size)
{
    auto* reader = static_cast<BlockReader*>(data);
    // Room is needed for the function's copy and its result. The check is repeated on each call
    // because the parser also uses this stack.
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "reader function must return a string");
    lua_replace(L, 3); // kept in a reserved slot while the parser reads it
    const char* block = lua_tolstring(L, 3, size);
    // The signature can only stand at the very start, so later blocks are not tested.
    if (reader->first && *size > 0) {
        reader->first = false;
        if (block[0] == LUA_SIGNATURE[0]) {
            reader->binary = true;
            *size = 0;
            return nullptr;
        }
    }
    return block;
}

int SourceOnlyLoad(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* chunkName = luaL_optstring(L, 2, "=(load)");
    // Fixes the layout ReadBlock relies on: the reader function at 1, the chunk name at 2, and at
    // 3 a slot that keeps the current block referenced, so that Lua does not collect it while it
    // is being parsed.
    lua_settop(L, 3);
    BlockReader reader{L};
    int status = lua_load(L, &ReadBlock, &reader, chunkName);
    // Must be tested before the status: a refused block ends the input early, which lua_load takes
    // for an empty source and compiles without an error. The function it pushed stays below the
    // two results and is discarded on return.
    if (reader.binary) {
        lua_pushnil(L);
        lua_pushstring(L, "compiled chunks are not loaded from text");
        return 2;
    }
    if (status == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// Runs the opener as a C function called by Lua, which gives it a stack frame of its own, and
// drops whatever it returns.
void OpenStandardLibrary(lua_State* L, lua_CFunction open)
{
    lua_pushcfunction(L, open);
    lua_call(L, 0, 0);
}

} // namespace

// luaopen_base installs its own dofile, loadfile, loadstring and load, so the removals and
// replacements have to come after it; done earlier, they would be overwritten.
bool OpenSysLibrary(bren::CLuaState& state)
{
    state.Register<kSys>("sys");
    lua_State* L = state.GetState();
    // Only base, math, string and table are opened here, so these calls give scripts neither io
    // nor os.
    OpenStandardLibrary(L, luaopen_base);
    OpenStandardLibrary(L, luaopen_math);
    OpenStandardLibrary(L, luaopen_string);
    OpenStandardLibrary(L, luaopen_table);
    // Assigning nil removes the global, which leaves sys.dofile and sys.loadfile as the ways to
    // run a file.
    lua_pushnil(L);
    lua_setglobal(L, "dofile");
    lua_pushnil(L);
    lua_setglobal(L, "loadfile");
    lua_pushcfunction(L, &SourceOnlyLoadString);
    lua_setglobal(L, "loadstring");
    lua_pushcfunction(L, &SourceOnlyLoad);
    lua_setglobal(L, "load");
    // The vec3 library is opened last, and its result is the answer for the whole set.
    return OpenVec3Library(state);
}

} // namespace thv
