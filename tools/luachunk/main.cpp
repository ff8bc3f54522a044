// luachunk: compiles a Lua source file into the stripped 32-bit chunk the game's data carries.
//   luachunk compile <source.lua> <out> [--base64]
// With --base64 the output is the chunk as Base64 text (it then begins "G0x1"), the form scripts
// and tables carry in text.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <lua.hpp>

#include "framework/io/base64.h"
#include "framework/io/bytecode_combiner.h"

namespace {

int Usage()
{
    std::cerr << "usage: luachunk compile <source.lua> <out> [--base64]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5 || std::string(argv[1]) != "compile")
        return Usage();
    bool base64 = false;
    if (argc == 5) {
        if (std::string(argv[4]) != "--base64")
            return Usage();
        base64 = true;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::cerr << argv[2] << ": cannot be read\n";
        return 1;
    }
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!source.empty() && source[0] == LUA_SIGNATURE[0]) {
        std::cerr << argv[2] << ": already a compiled chunk\n";
        return 1;
    }
    bren::CLuaDumper dumper(1);
    // The stripped chunk keeps no source name; this one only makes errors name the file.
    std::string chunkName = std::string("=") + argv[2];
    if (dumper.Load(source.data(), source.size(), chunkName.c_str()) != 0) {
        const char* message = lua_tostring(dumper.GetState(), -1);
        std::cerr << (message ? message : "syntax error") << "\n";
        return 1;
    }
    std::string chunk;
    if (dumper.Dump(chunk) != 0) {
        std::cerr << argv[2] << ": the chunk could not be written\n";
        return 1;
    }
    if (base64)
        chunk = bren::Base64EncodeToString(chunk.data(), static_cast<std::uint32_t>(chunk.size()), bren::BASE64_NO_BREAKS);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    out.close();
    if (!out) {
        std::cerr << argv[3] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
