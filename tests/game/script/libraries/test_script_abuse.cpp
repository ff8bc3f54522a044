// The standing check against a modder's mistakes: every function every host registers is called
// with hostile arguments (none, nil, wrong types, NaN, infinities, +-2^31, 2^53, empty and 1 MiB
// strings, a lone Shift-JIS lead byte, NUL bytes, removed ids and pointers, the wrong context
// global), under pcall and without, in each kind of host, on the sample town with the sample
// user's hero in the field. The functions are read from the library tables the hosts register,
// so a new binding is swept without a change here. Afterwards the scene still runs and the
// errors are in the log.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "framework/core/text.h"
#include "framework/script/lua_state.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/player/player_list.h"
#include "game/scenes/script_task.h"
#include "game/script/map_hooks.h"
#include "game/script/script_hosts.h"
#include "game/world/action/act_node.h"
#include "game/world/action/acml.h"
#include "game/world/ai/ai_scheme.h"
#include "game/world/ai/aiml.h"
#include "game/world/map/script_entity.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/game/ui/hud/field_hero.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace {

// The hostile values, as Lua expressions. g_removed is the address of an entity taken out of the
// map, 10 its id; g_freed the address of an object that no longer exists.
const char* const kValues[] = {
    "nil", "0/0", "1/0", "-1/0", "2^31", "-2^31", "-2^31-1", "2^53", "-1", "10", "99999", "0.5", "''",
    "kBig", "'\\130'", "'a\\0b'", "true", "{}", "function() end", "g_removed", "g_freed",
    "g_sprite", "g_camera", "g_map", "g_entity", "g_player",
};

// The argument lists of a value v: alone, three times, after a number, after the player, among
// numbers, texts and flags.
std::vector<std::string> ArgumentLists()
{
    std::vector<std::string> lists{""};
    for (const char* v : kValues) {
        const std::string s(v);
        // The long text once in each place, not over and over.
        if (s == "kBig") {
            for (const std::string& list : {s, "g_player," + s, "1,'x'," + s})
                lists.push_back(list);
            continue;
        }
        for (const std::string& list : {s, s + "," + s + "," + s, "1," + s, "g_player," + s, "g_player,1," + s,
                                        "1,'x'," + s, "'x'," + s + ",true," + s})
            lists.push_back(list);
    }
    return lists;
}

// The sweep under pcall as one chunk: every function of every library table the host's state
// holds (the standard libraries aside), with every list; then the context globals are swapped
// among themselves and every function is called again. Leaves the counts in sweep_calls,
// sweep_errors and sweep_silent (errors without a message).
std::string PcallSweep()
{
    std::string source = "local lists = {\n";
    for (const std::string& list : ArgumentLists())
        source += "  function() return " + (list.empty() ? std::string("") : list) + " end,\n";
    source += R"(}
local standard = {string = true, table = true, math = true, coroutine = true, _G = true}
local libraries = {}
for name, value in pairs(_G) do
  if type(value) == 'table' and not standard[name] then
    for _, f in pairs(value) do
      if type(f) == 'function' then libraries[#libraries + 1] = name break end
    end
  end
end
table.sort(libraries)
sweep_calls, sweep_errors, sweep_silent = 0, 0, 0
local function sweep(listsToUse)
  for _, name in ipairs(libraries) do
    local names = {}
    for key, f in pairs(_G[name] or {}) do
      if type(f) == 'function' then names[#names + 1] = key end
    end
    table.sort(names)
    for _, key in ipairs(names) do
      for _, list in ipairs(listsToUse) do
        local library = _G[name]
        local f = type(library) == 'table' and library[key]
        if type(f) == 'function' then
          sweep_calls = sweep_calls + 1
          local ok, message = pcall(f, list())
          if not ok then
            sweep_errors = sweep_errors + 1
            if type(message) ~= 'string' or message == '' then sweep_silent = sweep_silent + 1 end
          end
        end
      end
    end
  end
end
sweep(lists)
local swapped = {'g_task', 'g_sprite', 'g_map', 'g_entity', 'g_player', 'g_camera', 'g_act', 'g_aiml',
                 'g_scheme', 'g_hit', 'g_char', 'g_visitor', 'g_owner'}
local first = _G[swapped[1]]
for i = 1, #swapped - 1 do _G[swapped[i]] = _G[swapped[i + 1]] or g_removed end
_G[swapped[#swapped]] = first
sweep({lists[1], function() return g_player, 1, 'x' end, function() return g_sprite, g_sprite end})
)";
    return source;
}

// The function names of every library the host registers, as "lib.name", from a state opened
// as the host opens its own.
std::vector<std::string> HostFunctions(thv::ScriptHost host)
{
    bren::CScriptState state;
    thv::OpenHostLibraries(state, host);
    lua_State* L = state.GetState();
    std::vector<std::string> out;
    for (const char* library : thv::GetHostLibraries(host)) {
        lua_getglobal(L, library);
        if (lua_type(L, -1) == LUA_TTABLE) {
            lua_pushnil(L);
            while (lua_next(L, -2) != 0) {
                if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION)
                    out.push_back(std::string(library) + "." + lua_tostring(L, -2));
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    return out;
}

// The lists of the sweep without pcall (each call is a run of its own, so fewer of them).
const char* const kPlainLists[] = {
    "", "nil", "0/0", "-1/0", "2^31", "-2^31-1", "2^53", "kBig", "'\\130'", "'a\\0b'",
    "{}", "g_removed", "g_sprite, 2^31, 0/0", "g_player, -2^31-1, 1/0, 'a\\0b'", "g_player, 10, '\\130', 2^53",
};

struct Outcome {
    int runs = 0;
    int failed = 0; // an error or exception ended the run
    int silent = 0; // ... without a message
};

class ScriptAbuseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fx.Started()) << fx.Log();
        thv::InitInputDevices(); // the script task reads pad 0
        scene = &fx.Enter("01_town.mpml");
        ASSERT_TRUE(field.Place(fx, *scene));
        // The field's user is the game's playing user, as the hosts find it.
        thv::CGameState& game = thv::CGameState::GetInstance();
        savedPlayers = game.currentPlayers;
        game.currentPlayers = field.users;
        const auto& entities = scene->GetMap()->GetEntities();
        ASSERT_EQ(entities.count(8), 1u);
        ASSERT_EQ(entities.count(10), 1u);
        entity = entities.at(8).get();
        removed = entities.at(10).get();
        scene->GetMap()->RemoveEntity(10);
        freed = new int(5);
        delete freed;
    }
    void TearDown() override { thv::CGameState::GetInstance().currentPlayers = savedPlayers; }

    // The globals the hosts do not set, for the scripts to pass around.
    void AddStrays(bren::CScriptState& state)
    {
        lua_State* L = state.GetState();
        lua_pushlightuserdata(L, removed);
        lua_setglobal(L, "g_removed");
        lua_pushlightuserdata(L, freed);
        lua_setglobal(L, "g_freed");
    }
    // The hosts that run one chunk set no strays: there they are a removed id and an unknown one.
    // kBig is a 1 MiB text, doubled up (hosts without sys have no string library).
    static std::string Prelude(bool big)
    {
        return std::string("g_removed = g_removed or 10\ng_freed = g_freed or 99999\n") +
               (big ? "kBig = 'x'\nfor i = 1, 20 do kBig = kBig .. kBig end\n" : "");
    }

    // Runs the chunk in the state as the host does and counts how it ended.
    static void RunIn(bren::CScriptState& state, const std::string& source, Outcome& outcome)
    {
        bren::CScriptChunk chunk;
        chunk.SetSourceText(source);
        ++outcome.runs;
        try {
            const int status = state.Run(chunk);
            if (status != 0 && status != LUA_YIELD) {
                ++outcome.failed;
                // Logged as "Failed Script:" and the message.
                if (state.GetLastError().empty())
                    ++outcome.silent;
            }
        } catch (const std::exception& e) {
            ++outcome.failed;
            if (std::string(e.what()).empty())
                ++outcome.silent;
        }
    }

    // The pcall sweep in the state; its counts.
    void PcallIn(bren::CScriptState& state, Outcome& outcome)
    {
        AddStrays(state);
        RunIn(state, Prelude(true) + PcallSweep(), outcome);
        ReadCounts(state, outcome);
    }
    void ReadCounts(bren::CScriptState& state, Outcome& outcome)
    {
        lua_State* L = state.GetState();
        lua_getglobal(L, "sweep_calls");
        const int n = lua_type(L, -1) == LUA_TNUMBER ? static_cast<int>(lua_tonumber(L, -1)) : 0;
        lua_getglobal(L, "sweep_silent");
        outcome.silent += lua_type(L, -1) == LUA_TNUMBER ? static_cast<int>(lua_tonumber(L, -1)) : 0;
        lua_pop(L, 2);
        EXPECT_GT(n, 0) << "the sweep ran to its end";
        calls += n;
    }

    // Every function of the host, each list, each call a run of its own in the state `make`
    // gives (made again when a call left it waiting).
    template <class Make>
    void PlainIn(thv::ScriptHost host, Make make, Outcome& outcome)
    {
        Outcome prelude;
        auto fresh = [&] {
            bren::ref_object<bren::CScriptState> made = make();
            AddStrays(*made);
            RunIn(*made, Prelude(true), prelude);
            return made;
        };
        bren::ref_object<bren::CScriptState> state = fresh();
        for (const std::string& function : HostFunctions(host))
            for (const char* list : kPlainLists) {
                if (!state->IsIdle())
                    state = fresh();
                RunIn(*state, function + "(" + list + ")", outcome);
                ++calls;
            }
    }
    // The same where the host runs one chunk and ends: a host per call.
    template <class RunHost>
    void PlainPerHost(thv::ScriptHost host, RunHost run, Outcome& outcome)
    {
        for (const std::string& function : HostFunctions(host))
            for (const char* list : kPlainLists) {
                ++outcome.runs;
                ++calls;
                try {
                    run(Prelude(std::string(list).find("kBig") != std::string::npos) + function + "(" +
                        list + ")");
                } catch (const std::exception&) {
                    ++outcome.failed;
                }
            }
        // The wrong context globals: each takes another's value (or a removed id).
        for (const std::string& function : HostFunctions(host)) {
            ++outcome.runs;
            ++calls;
            try {
                run(Prelude(false) +
                    "g_act, g_aiml, g_scheme, g_player, g_map, g_entity, g_sprite, g_camera = g_removed, g_scheme, "
                    "g_aiml, g_sprite, g_entity, g_map, g_player, g_player\n" +
                    function + "(1, 'x', 2)");
            } catch (const std::exception&) {
                ++outcome.failed;
            }
        }
    }

    thvtest::MapFixture fx;
    thv::CScene* scene = nullptr;
    hudtest::FieldHero field;
    bren::ref_object<thv::CPlayerList> savedPlayers;
    thv::CScriptEntity* entity = nullptr;
    void* removed = nullptr;
    int* freed = nullptr;
    int calls = 0;
};

TEST_F(ScriptAbuseTest, EveryBindingOfEveryHostTakesHostileArgumentsAndTheSceneGoesOn)
{
    thvtest::ScriptLogCapture log;
    std::vector<std::pair<const char*, Outcome>> outcomes;
    auto record = [&](const char* host) -> Outcome& { return outcomes.emplace_back(host, Outcome()).second; };

    // The script task's state.
    {
        thv::CScriptTask task({});
        Outcome& pcall = record("script task, pcall");
        bren::ref_object<bren::CScriptState> state = task.CreateScriptState();
        PcallIn(*state, pcall);
        PlainIn(thv::ScriptHost::SceneScript, [&] { return task.CreateScriptState(); }, record("script task"));
    }
    // An entity event: the storekeeper's state with the hero as its visitor.
    {
        auto make = [&] {
            bren::ref_object<bren::CScriptState> state = entity->CreateScriptState();
            field.hero->SetScriptGlobals(*state);
            return state;
        };
        PcallIn(*make(), record("entity event, pcall"));
        PlainIn(thv::ScriptHost::EntityEvent, make, record("entity event"));
    }
    // An action element's set-up script, an AI scheme's script, a HUD timer's fire script and a
    // map hook: each host runs one chunk.
    auto act = [](const std::string& source) {
        thv::CActionDef definition;
        definition.script.SetSourceText(source);
        thv::CActNode node(definition);
    };
    auto ai = [](const std::string& source) {
        thv::CAiScheme scheme(100);
        scheme.SetScript(source, false);
        thv::CAiml definition;
        scheme.Build(definition);
    };
    thv::CPlayer& player = *field.player;
    auto timer = [&](const std::string& source) {
        bren::CScriptChunk chunk;
        chunk.SetSourceText(source);
        player.RunScript(chunk);
    };
    thv::CCharacter& hero = *field.hero;
    auto hook = [&](const std::string& source) {
        std::string text = source;
        thv::RunMapCallback(hero, text);
    };
    // The action and AI hosts have no base library, so no pcall: their calls are all plain.
    const std::string sweep = Prelude(true) + PcallSweep();
    const std::size_t pcallLists = ArgumentLists().size() + 3;
    for (auto& [name, run, host, withPcall] :
         std::vector<std::tuple<const char*, std::function<void(const std::string&)>, thv::ScriptHost, bool>>{
             {"action element", act, thv::ScriptHost::ActionTask, false},
             {"AI scheme", ai, thv::ScriptHost::AiScheme, false},
             {"timer fire", timer, thv::ScriptHost::PlayerCondition, true},
             {"map hook", hook, thv::ScriptHost::CharacterCallback, true}}) {
        Outcome& outcome = record(name);
        if (withPcall) {
            ++outcome.runs;
            calls += static_cast<int>(HostFunctions(host).size() * pcallLists);
            try {
                run(sweep);
            } catch (const std::exception&) {
                ++outcome.failed;
            }
        }
        PlainPerHost(host, run, outcome);
    }

    // The scene still runs, with the hero in it.
    fx.Step(5);
    ASSERT_FALSE(scene->GetMap().empty());
    EXPECT_EQ(field.hero->GetScene(), scene);
    for (const auto& [host, outcome] : outcomes) {
        EXPECT_GT(outcome.runs, 0) << host;
        EXPECT_EQ(outcome.silent, 0) << host << ": errors without a message";
        RecordProperty(host, bren::FormatString("%d runs, %d ended by an error", outcome.runs, outcome.failed));
    }
    RecordProperty("calls", calls);
    std::printf("script abuse: %d calls\n", calls);
    // The refusals are in the log: wrong players and arguments, wrong context globals.
    EXPECT_NE(log.Text().find("Failedl:getMoney 1"), std::string::npos);
    EXPECT_NE(log.Text().find("Failedg:escmode g_task"), std::string::npos);
    EXPECT_NE(log.Text().find("Failedg:setTrigger g_entity"), std::string::npos);
    EXPECT_NE(log.Text().find("Failedg:effect g_act"), std::string::npos);
}

// Texts of any bytes a script stores save, and the user loads again: the XML writer replaces the
// bytes that are no character (a lone lead byte, NUL) before it converts the document.
TEST_F(ScriptAbuseTest, HostileTextsAScriptStoresSaveAndTheUserLoadsAgain)
{
    bren::ref_object<bren::CScriptState> state = entity->CreateScriptState();
    bren::CScriptChunk chunk;
    chunk.SetSourceText("local big = 'x' for i = 1, 20 do big = big .. big end\n"
                        "for i, v in ipairs({'\\130', 'a\\0b', big, '', '<&>\\'', '\\255\\254\\130'}) do\n"
                        "  var.set('g_abuse' .. i, v)\n"
                        "end\n"
                        "saved = player.save(g_player)");
    ASSERT_EQ(state->Run(chunk), 0);
    lua_getglobal(state->GetState(), "saved");
    ASSERT_TRUE(lua_toboolean(state->GetState(), -1));
    bren::ref_object<thv::CPlayerList> again(new thv::CPlayerList());
    EXPECT_TRUE(again->LoadUser("rowan.sav")) << fx.Log();
}

} // namespace
