#include "framework/script/script_chunk.h"

#include <cstring>
#include <memory>

#include <lua.hpp>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/io/base64.h"
#include "framework/io/bytecode_combiner.h"
#include "framework/io/lua_chunk.h"
#include "framework/io/stream.h"
#include "framework/io/stream_util.h"
#include "framework/script/script_file.h"
#include "framework/script/script_log.h"

namespace bren {

namespace {

// The status of a script file that is too short or cannot be read.
constexpr int kStatusFile = 5;

// The process-wide compiler: stripped dumps in the 32-bit layout of the game's data.
CLuaDumper& GetCompiler()
{
    static CLuaDumper compiler(1, LuaChunk::Layout::Win32());
    return compiler;
}

bool HasSignature(const std::string& bytes)
{
    return bytes.size() >= 4 && std::memcmp(bytes.data(), LUA_SIGNATURE, 4) == 0;
}

} // namespace

bool CScriptChunk::IsEmpty() const
{
    return !bytecode_ && text_.empty();
}

void CScriptChunk::SetText(const std::string& text)
{
    sourceOnly_ = false;
    DropBytecode();
    if (text.size() > 4 && text.compare(0, 4, "G0x1") == 0) {
        text_.clear();
        bytecode_ = Base64Decode(text.data(), static_cast<std::uint32_t>(text.size()));
        return;
    }
    text_ = text;
}

void CScriptChunk::SetSourceText(const std::string& text)
{
    DropBytecode();
    text_ = text;
    sourceOnly_ = true;
}

void CScriptChunk::Clear()
{
    text_.clear();
    DropBytecode();
}

void CScriptChunk::DropBytecode()
{
    bytecode_.release();
    native_.release();
}

int CScriptChunk::Compile()
{
    DropBytecode();
    compileError_.clear();
    if (!sourceOnly_ && HasSuffixNoCase(text_, ".lua")) {
        const std::string name = text_;
        StreamRef stream = OpenScriptFile(name);
        ThrowIfNotFound(stream, name);
        DWORD size = stream->GetSize();
        if (size == STREAM_UNKNOWN || size < 4) {
            compileError_ = "file too short";
            return kStatusFile;
        }
        std::string bytes(size, '\0');
        // On a failed read the name stays, so that the next load tries the file again.
        if (!stream->Read(bytes.data(), size)) {
            ScriptWriteLog("Failed Read:" + name);
            compileError_ = "read failed";
            return kStatusFile;
        }
        text_.swap(bytes);
        if (HasSignature(text_)) {
            // A compiled file: its bytes are the bytecode (an owned copy, so copies of this
            // chunk never see freed bytes); the text keeps them too.
            bytecode_ = MakeByteArray(text_.data(), static_cast<std::uint32_t>(text_.size()));
            return 0;
        }
    }
    if (text_.empty())
        return 0;
    // Text that is not a file name is only ever source: a binary chunk here is refused.
    if (LuaChunk::IsBinaryChunk(text_.data(), text_.size())) {
        compileError_ = "binary chunk in source text";
        return LuaChunk::kStatusSyntax;
    }
    CLuaDumper& compiler = GetCompiler();
    compiler.Reset();
    int status = compiler.Load(text_.data(), text_.size(), "");
    if (status != 0) {
        const char* message = lua_tostring(compiler.GetState(), -1);
        compileError_ = message ? message : "";
        compiler.Reset();
        return status;
    }
    std::string dump;
    status = compiler.Dump(dump);
    if (status != 0 || dump.empty())
        return status != 0 ? status : kStatusFile;
    bytecode_ = MakeByteArray(dump.data(), static_cast<std::uint32_t>(dump.size()));
    text_.clear();
    return 0;
}

int CScriptChunk::Load(lua_State* state)
{
    if (!bytecode_) {
        int status = Compile();
        if (status != 0)
            return status;
        if (!bytecode_)
            return 0;
    }
    const char* bytes = reinterpret_cast<const char*>(bytecode_.get());
    std::size_t size = bytecode_.size();
    if (!native_) {
        auto native = std::make_unique<std::string>();
        if (LuaChunk::TranslateChunk(bytes, size, LuaChunk::Layout::Native(), *native) !=
            LuaChunk::ChunkError::None) {
            // Refused bytes: the loader reports why, as Lua does for a bad precompiled chunk.
            return LuaChunk::LoadBuffer(state, bytes, size, "");
        }
        native_.reset(native.release());
    }
    return luaL_loadbuffer(state, native_->data(), native_->size(), "");
}

bool CScriptChunk::ReadFrom(CStream& stream)
{
    DWORD length = 0;
    if (!stream.ReadU32(length)) {
        Clear();
        return false;
    }
    if (length == 0) {
        Clear();
        return true;
    }
    DropBytecode();
    if (length >= 0x80000000u) {
        // Such a length never allocates: the empty buffer's access is refused as null.
        Clear();
        throw Common::CNullPointerException("null");
    }
    // Never allocate more than the stream can still give.
    DWORD size = stream.GetSize();
    if (size != STREAM_UNKNOWN && length > size - std::min(size, stream.Tell())) {
        Clear();
        return false;
    }
    ByteArray bytes = MakeByteArray(length);
    if (!stream.Read(bytes.get(), length)) {
        Clear();
        return false;
    }
    bytecode_ = bytes;
    return true;
}

} // namespace bren
