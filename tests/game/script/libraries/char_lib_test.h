#pragma once
// The char and hit library tests: a headless scene of the character harness, characters of the
// harness with the motions stand, walkF and bow, and a script state of a character callback
// (sys, char, player, var, entity, sprite, map; a test may pick another host) whose g_map is the
// scene.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <lua.hpp>

#include "framework/core/exception.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/script/script_hosts.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/game/world/characters/harness/char_harness.h"

namespace charlibtest {

// A brain that drives its character, for the AI functions.
class DrivingBrain : public charharness::FakeBrain {
public:
    using FakeBrain::FakeBrain;
    bool IsEnabled() override { return true; }
};

// The harness visual whose motion ends when the test says so.
class EndingVisual : public charharness::FakeVisual {
public:
    bool IsAnimationFinished() const override { return finished; }
    bool finished = false;
};

class Character : public charharness::TestCharacter {
public:
    explicit Character(std::int32_t side) : TestCharacter(side)
    {
        ending = new EndingVisual();
        visual = bren::ref_object<charharness::FakeVisual>(ending);
        visual->SetMotions({"stand", "walkF", "bow", "run"});
        Rig();
    }
    EndingVisual* ending;
};

class CharLibTest : public ::testing::Test {
public:
    // The kind of script the state is made for.
    virtual thv::ScriptHost Host() const { return thv::ScriptHost::CharacterCallback; }

    void SetUp() override
    {
        thv::OpenHostLibraries(state, Host());
        SetPointer("g_map", static_cast<thv::CScene*>(&scene));
    }

    void SetPointer(const char* name, void* pointer)
    {
        pointers_[name] = pointer;
        SetPointerIn(state, name, pointer);
    }
    static void SetPointerIn(bren::CScriptState& s, const std::string& name, void* pointer)
    {
        // As the hosts set them: the bindings trust a context global only with the host's copy.
        if (pointer)
            bren::SetContextGlobal(s.GetState(), name.c_str(), pointer);
        else
            bren::ClearContextGlobal(s.GetState(), name.c_str());
    }
    // A character of the side at the feet position facing -Z.
    Character* Add(const D3DXVECTOR3& feet, std::int32_t side = 2)
    {
        Character* c = charharness::AddCharacter<Character>(scene, feet, side);
        c->SetDirection(D3DXVECTOR3(0, 0, -1));
        return c;
    }
    int Run(const std::string& source)
    {
        bren::CScriptChunk chunk;
        chunk.SetSourceText(source);
        return state.Run(chunk);
    }
    // The message of the binding's error that a run of the source in a fresh state of the same
    // libraries and pointers ends with ("Class message" for the named exceptions); "" when it
    // ends without one.
    std::string Error(const std::string& source)
    {
        bren::CScriptState fresh;
        thv::OpenHostLibraries(fresh, Host());
        for (const auto& [name, pointer] : pointers_)
            SetPointerIn(fresh, name, pointer);
        bren::CScriptChunk chunk;
        chunk.SetSourceText(source);
        fresh.Run(chunk);
        std::string text = fresh.GetLastError();
        const std::size_t line = text.find("\r\n");
        return line == std::string::npos ? text : text.replace(line, 2, " ");
    }
    double Number(const char* name)
    {
        lua_State* L = state.GetState();
        lua_getglobal(L, name);
        const double v = lua_tonumber(L, -1);
        lua_settop(L, -2);
        return v;
    }
    std::string Text(const char* name)
    {
        lua_State* L = state.GetState();
        lua_getglobal(L, name);
        const std::string v = lua_isnil(L, -1) ? "nil" : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                                                                              : lua_tostring(L, -1);
        lua_settop(L, -2);
        return v;
    }
    // A frame: the scene's objects, then the script.
    void Frame(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            scene.UpdateCommands();
            state.Update();
        }
    }
    static std::string Id(const charharness::TestCharacter* c) { return std::to_string(c->GetId()); }

    charharness::FakeScene scene;
    bren::CScriptState state;

private:
    std::map<std::string, void*> pointers_;
};

} // namespace charlibtest
