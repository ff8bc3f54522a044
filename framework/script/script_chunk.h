#pragma once
// Script code that a script state runs, compiled once to stripped bytecode.
#include <string>

#include "framework/core/ref_object.h"
#include "framework/io/byte_array.h"

struct lua_State;

namespace bren {

class CStream;

// The script code that CScriptState::Run takes.
class CScriptSource {
public:
    virtual ~CScriptSource() = default;
    virtual bool IsEmpty() const = 0;
    virtual const std::string& GetText() const = 0;
    virtual void SetText(const std::string& text) = 0;
    // Pushes the compiled function and answers Lua's status; nothing is pushed on failure.
    virtual int Load(lua_State* state) = 0;
};

// A ".lua" file found through the mount list, source text, Base64 of a compiled chunk ("G0x1...")
// or compiled bytes from a table record. Source is compiled on the first load into a stripped
// chunk in the 32-bit layout of the game's data; copies share that bytecode.
//
// Bytecode is only taken from the game's own data (files of the mount list, table records and
// the Base64 texts the game's scripts carry). Text from anywhere else (save files, downloads)
// goes through SetSourceText, which only ever compiles it as source.
class CScriptChunk : public CScriptSource {
public:
    CScriptChunk() = default;
    explicit CScriptChunk(const std::string& text) { SetText(text); }

    bool IsEmpty() const override;
    const std::string& GetText() const override { return text_; }
    // A text of more than 4 characters starting "G0x1" is decoded into the bytecode; any other
    // text is kept and compiled on the next load.
    void SetText(const std::string& text) override;
    int Load(lua_State* state) override;
    virtual void Clear();

    // Outside text: kept as source and never read as a file name, Base64 or bytecode.
    void SetSourceText(const std::string& text);

    // Fills the bytecode from the text: 0, or 3 for a syntax error (also text that is a binary
    // chunk), 5 for a file that is too short or cannot be read. A missing ".lua" file throws
    // "NotFound:" plus its name.
    int Compile();

    // A stored chunk: a 32-bit little-endian length, then that many bytes (0 = no chunk).
    bool ReadFrom(CStream& stream);

    const ByteArray& GetBytecode() const { return bytecode_; }
    // The compiler's message of the last failed compile (a syntax error); empty otherwise. The
    // compile itself leaves nothing on the target state.
    const std::string& GetCompileError() const { return compileError_; }

private:
    void DropBytecode();

    std::string text_;
    ByteArray bytecode_;
    // The bytecode rewritten for this machine's Lua, made on the first load; shared by copies.
    ref_object<std::string> native_;
    std::string compileError_;
    bool sourceOnly_ = false;
};

} // namespace bren
