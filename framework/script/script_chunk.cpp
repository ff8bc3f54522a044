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
    return !m_bytecode && m_text.empty();
}

void CScriptChunk::SetText(const std::string& text)
{
    m_sourceOnly = false;
    DropBytecode();
    if (text.size() > 4 && text.compare(0, 4, "G0x1") == 0) {
        m_text.clear();
        m_bytecode = Base64Decode(text.data(), static_cast<std::uint32_t>(text.size()));
        return;
    }
    m_text = text;
}

void CScriptChunk::SetSourceText(const std::string& text)
{
    DropBytecode();
    m_text = text;
    m_sourceOnly = true;
}

void CScriptChunk::Clear()
{
    m_text.clear();
    DropBytecode();
}

void CScriptChunk::DropBytecode()
{
    m_bytecode.release();
    m_native.release();
}

int CScriptChunk::Compile()
{
    DropBytecode();
    m_compileError.clear();
    if (!m_sourceOnly && HasSuffixNoCase(m_text, ".lua")) {
        const std::string name = m_text;
        StreamRef stream = OpenScriptFile(name);
        ThrowIfNotFound(stream, name);
        DWORD size = stream->GetSize();
        if (size == STREAM_UNKNOWN || size < 4) {
            m_compileError = "file too short";
            return kStatusFile;
        }
        std::string bytes(size, '\0');
        // On a failed read the name stays, so that the next load tries the file again.
        if (!stream->Read(bytes.data(), size)) {
            ScriptWriteLog("Failed Read:" + name);
            m_compileError = "read failed";
            return kStatusFile;
        }
        m_text.swap(bytes);
        if (HasSignature(m_text)) {
            // A compiled file: its bytes are the bytecode (an owned copy, so copies of this
            // chunk never see freed bytes); the text keeps them too.
            m_bytecode = MakeByteArray(m_text.data(), static_cast<std::uint32_t>(m_text.size()));
            return 0;
        }
    }
    if (m_text.empty())
        return 0;
    // Text that is not a file name is only ever source: a binary chunk here is refused.
    if (LuaChunk::IsBinaryChunk(m_text.data(), m_text.size())) {
        m_compileError = "binary chunk in source text";
        return LuaChunk::kStatusSyntax;
    }
    CLuaDumper& compiler = GetCompiler();
    compiler.Reset();
    int status = compiler.Load(m_text.data(), m_text.size(), "");
    if (status != 0) {
        const char* message = lua_tostring(compiler.GetState(), -1);
        m_compileError = message ? message : "";
        compiler.Reset();
        return status;
    }
    std::string dump;
    status = compiler.Dump(dump);
    if (status != 0 || dump.empty())
        return status != 0 ? status : kStatusFile;
    m_bytecode = MakeByteArray(dump.data(), static_cast<std::uint32_t>(dump.size()));
    m_text.clear();
    return 0;
}

int CScriptChunk::Load(lua_State* state)
{
    if (!m_bytecode) {
        int status = Compile();
        if (status != 0)
            return status;
        if (!m_bytecode)
            return 0;
    }
    const char* bytes = reinterpret_cast<const char*>(m_bytecode.get());
    std::size_t size = m_bytecode.size();
    if (!m_native) {
        auto native = std::make_unique<std::string>();
        if (LuaChunk::TranslateChunk(bytes, size, LuaChunk::Layout::Native(), *native) !=
            LuaChunk::ChunkError::None) {
            // Refused bytes: the loader reports why, as Lua does for a bad precompiled chunk.
            return LuaChunk::LoadBuffer(state, bytes, size, "");
        }
        m_native.reset(native.release());
    }
    return luaL_loadbuffer(state, m_native->data(), m_native->size(), "");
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
    m_bytecode = bytes;
    return true;
}

} // namespace bren
