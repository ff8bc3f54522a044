/*
 * Runs the luachunk tool as a child process on small Lua sources in a temp folder and judges it by
 * exit code, error text and output file. A good source must give a chunk that the framework's
 * parser reads, and its Base64 form must run in a fresh Lua state. Bad sources and bad arguments
 * must be told apart by their exit codes.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <lua.hpp>

#include "framework/io/base64.h"
#include "framework/io/lua_chunk.h"
#include "framework/script/script_chunk.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path)
{
    // A file that is missing or cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs luachunk with the arguments; its exit code, stderr in err.
int Luachunk(const std::string& args, std::string& err, const thvtest::TempDir& dir)
{
    // Each run truncates the same file, so err holds the messages of the latest run only.
    std::string errFile = (dir.path() / "err.txt").string();
    std::string cmd = (thvtest::ToolsDir() / "luachunk").string() + " " + args + " 2>" + errFile;
    int status = std::system(cmd.c_str());
    err = ReadFile(errFile);
    // -1 lies outside the exit codes 0 to 255, so a tool ended by a signal matches no expected
    // code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Luachunk, CompilesAStripped32BitChunkThatTheGameRuns)
{
    thvtest::TempDir dir;
    // The temporary stream closes at the end of this statement, so the source is on disk before
    // the tool starts.
    std::ofstream(dir.path() / "s.lua") << "local t = {}\nfor i = 1, 3 do t[i] = i * 2 end\nreturn t[3]\n";
    std::string err;
    ASSERT_EQ(Luachunk("compile " + (dir.path() / "s.lua").string() + " " + (dir.path() / "s.out").string(), err, dir), 0)
        << err;
    std::string bytes = ReadFile(dir.path() / "s.out");
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(0, 4), "\x1bLua");
    EXPECT_EQ(bytes[9], 4); // size_t of the 32-bit layout
    bren::LuaChunk::Chunk chunk;
    ASSERT_EQ(bren::LuaChunk::ParseChunk(bytes.data(), bytes.size(), chunk), bren::LuaChunk::ChunkError::None);
    EXPECT_EQ(chunk.layout, bren::LuaChunk::Layout::Win32());
    EXPECT_TRUE(chunk.main.lineInfo.empty()); // stripped
    EXPECT_FALSE(chunk.main.source.has_value());

    // The Base64 form begins "G0x1" and is the same chunk, which a script chunk runs.
    ASSERT_EQ(Luachunk("compile " + (dir.path() / "s.lua").string() + " " + (dir.path() / "s.b64").string() + " --base64",
                       err, dir),
              0);
    std::string text = ReadFile(dir.path() / "s.b64");
    // Four Base64 characters carry three bytes: "G0x1" is 1B 4C 75, the escape byte and "Lu" of
    // the binary signature.
    EXPECT_EQ(text.substr(0, 4), "G0x1");
    EXPECT_EQ(bren::Base64DecodeToString(text.data(), static_cast<std::uint32_t>(text.size())), bytes);
    bren::CScriptChunk script(text);
    lua_State* L = luaL_newstate();
    ASSERT_EQ(script.Load(L), 0);
    // Load must leave the chunk's function on the stack; the call replaces it with one result,
    // t[3] = 3 * 2 = 6.
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(lua_tonumber(L, -1), 6);
    lua_close(L);
}

TEST(Luachunk, RefusesBadSourceAndBadUse)
{
    thvtest::TempDir dir;
    std::ofstream(dir.path() / "bad.lua") << "x = = 1\n";
    std::string err;
    std::string out = (dir.path() / "bad.out").string();
    EXPECT_EQ(Luachunk("compile " + (dir.path() / "bad.lua").string() + " " + out, err, dir), 1);
    EXPECT_NE(err.find("bad.lua:1:"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(Luachunk("compile " + (dir.path() / "none.lua").string() + " " + out, err, dir), 1);
    // Code 2 is for bad arguments. No a.lua exists here, so getting 2 and not 1 shows that the
    // arguments are judged before the source.
    EXPECT_EQ(Luachunk("compile a.lua", err, dir), 2);
    EXPECT_EQ(Luachunk("compile a.lua b --hex", err, dir), 2);
}

} // namespace
