/*
 * Reads, checks and writes Lua 5.1 binary chunks, and loads them or source text into a Lua state.
 * ParseChunk checks the header, lets a Reader fill a tree of Proto values, then runs CheckFunction
 * over that tree; the caller's Chunk is assigned only when both succeed. WriteChunk walks the same
 * tree with a Writer, whose field order must mirror the Reader's exactly. LoadBuffer joins the
 * two, rewriting a chunk only when its layout differs from the native one. Errors travel as
 * ChunkError values and become Lua statuses and messages only in LoadBuffer.
 */
#include "framework/io/lua_chunk.h"

#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace bren {
namespace LuaChunk {
namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr int kMaxDepth = 200;      // the compiler's own nesting limit
constexpr int kMaxStack = 250;      // registers a function may use
constexpr std::uint32_t kBitRK = 256; // RK operands at or above this name a constant

// The values are the opcode numbers stored in the low six bits of an instruction, so the order
// must not change. kNumOpcodes comes out as 38; it sizes kOps and bounds the lookup into it.
enum OpCode : std::uint32_t {
    OP_MOVE, OP_LOADK, OP_LOADBOOL, OP_LOADNIL, OP_GETUPVAL, OP_GETGLOBAL, OP_GETTABLE,
    OP_SETGLOBAL, OP_SETUPVAL, OP_SETTABLE, OP_NEWTABLE, OP_SELF, OP_ADD, OP_SUB, OP_MUL,
    OP_DIV, OP_MOD, OP_POW, OP_UNM, OP_NOT, OP_LEN, OP_CONCAT, OP_JMP, OP_EQ, OP_LT, OP_LE,
    OP_TEST, OP_TESTSET, OP_CALL, OP_TAILCALL, OP_RETURN, OP_FORLOOP, OP_FORPREP,
    OP_TFORLOOP, OP_SETLIST, OP_CLOSE, OP_CLOSURE, OP_VARARG, kNumOpcodes
};

// Operand kinds: unused (must be 0), used as is, register, register-or-constant.
enum Arg : std::uint8_t { N, U, R, K };
// How the bits above A are split: two 9-bit operands B and C, one unsigned 18-bit Bx, or Bx read
// as a signed jump offset.
enum Mode : std::uint8_t { ABC, ABx, AsBx };
struct OpInfo {
    Mode mode;
    Arg b;
    Arg c;
    bool test; // the next instruction must be a jump
};
// Indexed by opcode, so the entries must stay in the order of the enum. Entry 23, for instance, is
// OP_EQ: B and C are each a register or a constant, and a jump has to follow.
constexpr OpInfo kOps[kNumOpcodes] = {
    {ABC, R, N, false},  {ABx, K, N, false},  {ABC, U, U, false},  {ABC, R, N, false},
    {ABC, U, N, false},  {ABx, K, N, false},  {ABC, R, K, false},  {ABx, K, N, false},
    {ABC, U, N, false},  {ABC, K, K, false},  {ABC, U, U, false},  {ABC, R, K, false},
    {ABC, K, K, false},  {ABC, K, K, false},  {ABC, K, K, false},  {ABC, K, K, false},
    {ABC, K, K, false},  {ABC, K, K, false},  {ABC, R, N, false},  {ABC, R, N, false},
    {ABC, R, N, false},  {ABC, R, R, false},  {AsBx, R, N, false}, {ABC, K, K, true},
    {ABC, K, K, true},   {ABC, K, K, true},   {ABC, U, U, true},   {ABC, R, U, true},
    {ABC, U, U, false},  {ABC, U, U, false},  {ABC, U, N, false},  {AsBx, R, N, false},
    {AsBx, R, N, false}, {ABC, N, U, true},   {ABC, U, U, false},  {ABC, N, N, false},
    {ABx, U, N, false},  {ABC, U, N, false},
};

// Bits of Proto::isVararg. A value of 3 means the function is vararg and also has the hidden arg
// parameter, which takes up one register more.
constexpr std::uint8_t kVarargHasArg = 1;
constexpr std::uint8_t kVarargIsVararg = 2;
constexpr std::uint8_t kVarargNeedsArg = 4;

// A cursor over the bytes after the header. It keeps pointers into the caller's buffer, which must
// outlive it, while the strings it yields are copies.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size, const Layout& layout)
        : p_(data), end_(data + size), layout_(layout)
    {
    }

    // Reads one prototype and, through recursion, its children. The fields carry no tags, so the
    // order of the reads is the format itself. On an error f is left partly filled, which is why
    // ParseChunk reads into a local Chunk.
    ChunkError Function(Proto& f, int depth)
    {
        // Tested before anything is read, so crafted nesting cannot exhaust the native stack. The
        // main function has depth 0, so depth 200 still passes and 201 is refused.
        if (depth > kMaxDepth)
            return ChunkError::TooDeep;
        ChunkError e;
        if ((e = OptString(f.source)) != ChunkError::None)
            return e;
        if ((e = Int(f.lineDefined)) != ChunkError::None || (e = Int(f.lastLineDefined)) != ChunkError::None)
            return e;
        if (Left() < 4)
            return ChunkError::Truncated;
        f.nups = p_[0];
        f.numParams = p_[1];
        f.isVararg = p_[2];
        f.maxStackSize = p_[3];
        p_ += 4;

        std::size_t n = 0;
        // Count has already established that n * 4 bytes remain, so the loop can call U32 without
        // a test for each word.
        if ((e = Count(n, 4)) != ChunkError::None)
            return e;
        f.code.resize(n);
        for (auto& i : f.code)
            i = U32();

        // A constant takes at least its type byte, so one byte each is the tightest bound known
        // before the types are read. The loop still has to check each payload.
        if ((e = Count(n, 1)) != ChunkError::None)
            return e;
        f.constants.resize(n);
        for (auto& k : f.constants) {
            if (Left() < 1)
                return ChunkError::Truncated;
            const std::uint8_t type = *p_++;
            switch (type) {
            case Constant::Nil:
                k.type = Constant::Nil;
                break;
            case Constant::Boolean:
                if (Left() < 1)
                    return ChunkError::Truncated;
                k.type = Constant::Boolean;
                k.boolean = *p_++ != 0;
                break;
            case Constant::Number:
                if (Left() < 8)
                    return ChunkError::Truncated;
                k.type = Constant::Number;
                // Copied with memcpy because p_ can stand at any offset and need not be aligned
                // for a double.
                std::memcpy(&k.number, p_, 8);
                p_ += 8;
                break;
            case Constant::String: {
                std::optional<std::string> s;
                if ((e = OptString(s)) != ChunkError::None)
                    return e;
                if (!s)
                    return ChunkError::BadConstant; // Lua would hold a null string here
                k.type = Constant::String;
                k.string = std::move(*s);
                break;
            }
            default:
                return ChunkError::BadConstant;
            }
        }

        if ((e = Count(n, 1)) != ChunkError::None)
            return e;
        // Sized once before the recursion, so the references to the children stay valid while they
        // are filled. A child without a source keeps nullopt here; the parent's name is not copied
        // in.
        f.protos.resize(n);
        for (auto& child : f.protos)
            if ((e = Function(child, depth + 1)) != ChunkError::None)
                return e;

        // Zero entries is normal for a stripped chunk. The entries are read with U32 rather than
        // Int, so a negative line number is not refused at this point.
        if ((e = Count(n, 4)) != ChunkError::None)
            return e;
        f.lineInfo.resize(n);
        for (auto& line : f.lineInfo)
            line = static_cast<std::int32_t>(U32());

        if ((e = Count(n, 1)) != ChunkError::None)
            return e;
        f.locVars.resize(n);
        for (auto& var : f.locVars) {
            std::optional<std::string> s;
            if ((e = OptString(s)) != ChunkError::None)
                return e;
            // A null name becomes an empty one, so writing the tree back gives a stored size of 1
            // where the input had 0.
            var.name = s.value_or(std::string());
            if ((e = Int(var.startPc)) != ChunkError::None || (e = Int(var.endPc)) != ChunkError::None)
                return e;
        }

        if ((e = Count(n, 1)) != ChunkError::None)
            return e;
        f.upvalues.resize(n);
        for (auto& name : f.upvalues) {
            std::optional<std::string> s;
            if ((e = OptString(s)) != ChunkError::None)
                return e;
            name = s.value_or(std::string());
        }
        return ChunkError::None;
    }

private:
    std::size_t Left() const { return static_cast<std::size_t>(end_ - p_); }

    // Assembles the value byte by byte, lowest first, whatever the host's alignment. It does no
    // bounds check: the caller must have made sure that four bytes are left.
    std::uint32_t U32()
    {
        const std::uint32_t v = std::uint32_t(p_[0]) | std::uint32_t(p_[1]) << 8 | std::uint32_t(p_[2]) << 16 |
                                std::uint32_t(p_[3]) << 24;
        p_ += 4;
        return v;
    }

    ChunkError Int(std::int32_t& v)
    {
        if (Left() < 4)
            return ChunkError::Truncated;
        v = static_cast<std::int32_t>(U32());
        // The value is stored and the cursor moved even when the result is BadInteger.
        return v < 0 ? ChunkError::BadInteger : ChunkError::None;
    }

    // A count of elements of at least elementSize bytes each, checked against what is left.
    ChunkError Count(std::size_t& n, std::size_t elementSize)
    {
        std::int32_t v = 0;
        if (ChunkError e = Int(v); e != ChunkError::None)
            return e;
        n = static_cast<std::size_t>(v);
        // Dividing what is left avoids a product that could overflow. With 10 bytes left and
        // 4-byte elements the limit is 2, so a count of 3 is refused before any resize.
        if (n > Left() / elementSize)
            return ChunkError::Truncated;
        return ChunkError::None;
    }

    // Tells a null string from an empty one: a stored size of 0 gives nullopt, a size of 1 gives
    // "". For "abc" the stored size is 4; three bytes are copied and the cursor moves four past
    // the size field.
    ChunkError OptString(std::optional<std::string>& s)
    {
        if (Left() < layout_.sizeSizeT)
            return ChunkError::Truncated;
        // Gathered in 64 bits for both widths of size_t, so the comparison with Left() sees the
        // whole value before it is narrowed.
        std::uint64_t size = 0;
        for (unsigned i = 0; i < layout_.sizeSizeT; ++i)
            size |= std::uint64_t(p_[i]) << (8 * i);
        p_ += layout_.sizeSizeT;
        if (size == 0) {
            s.reset();
            return ChunkError::None;
        }
        if (size > Left())
            return ChunkError::Truncated;
        // The stored size counts a terminating zero that is not part of the text.
        s.emplace(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(size - 1));
        p_ += size;
        return ChunkError::None;
    }

    const std::uint8_t* p_;
    const std::uint8_t* end_;
    Layout layout_;
};

// Registers count from 0, so with a maxStackSize of 5 the highest valid one is 4.
bool Reg(const Proto& f, std::uint32_t r) { return r < f.maxStackSize; }

bool ArgOk(const Proto& f, std::uint32_t r, Arg mode)
{
    switch (mode) {
    case N:
        return r == 0;
    case U:
        return true;
    case R:
        return Reg(f, r);
    case K:
        // With bit 256 set, the rest is a constant index: 259 means constant 3 and needs at least
        // four constants. Without the bit the operand is a plain register.
        return (r & kBitRK) ? (r & ~kBitRK) < f.constants.size() : Reg(f, r);
    }
    return false;
}

// Checks one function's sizes, then its instructions, then its children. The order matters inside
// too: the opcode is bounded before kOps is indexed, and the operands before the switch uses them
// as indices.
ChunkError CheckFunction(const Proto& f, int depth)
{
    if (depth > kMaxDepth)
        return ChunkError::TooDeep;
    const std::size_t size = f.code.size();
    // Parameters live in the first registers, and the hidden arg parameter needs one more. Two
    // parameters plus arg therefore need a maxStackSize of at least 3.
    if (f.maxStackSize > kMaxStack || f.numParams + (f.isVararg & kVarargHasArg) > f.maxStackSize)
        return ChunkError::BadCode;
    if ((f.isVararg & kVarargNeedsArg) && !(f.isVararg & kVarargHasArg))
        return ChunkError::BadCode;
    // Upvalue names are debug data, so there may be fewer than nups, or none in a stripped chunk,
    // but never more.
    if (f.upvalues.size() > f.nups)
        return ChunkError::BadCode;
    if (!f.lineInfo.empty() && f.lineInfo.size() != size)
        return ChunkError::BadCode;
    // Execution must not run off the end of the code, so the last word has to be a RETURN. This
    // also rejects an empty function, and must come before the code below that subtracts 1 from
    // size.
    if (size == 0 || GetOpcode(f.code[size - 1]) != OP_RETURN)
        return ChunkError::BadCode;

    // Positions that hold a SETLIST's extra count word rather than an instruction.
    std::vector<bool> data(size, false);
    // Done as a pass of its own because a forward jump needs to know about words the main loop has
    // not reached yet. Moving pc past the count word keeps a count that happens to look like a
    // SETLIST from being decoded as one.
    for (std::size_t pc = 0; pc < size; ++pc) {
        const std::uint32_t i = f.code[pc];
        if (GetOpcode(i) == OP_SETLIST && GetC(i) == 0 && pc + 1 < size)
            data[++pc] = true;
    }

    for (std::size_t pc = 0; pc < size; ++pc) {
        if (data[pc])
            continue;
        const std::uint32_t i = f.code[pc];
        const std::uint32_t op = GetOpcode(i);
        if (op >= kNumOpcodes)
            return ChunkError::BadCode;
        const OpInfo& info = kOps[op];
        const std::uint32_t a = GetA(i);
        // Applied to every opcode, whether or not it uses A as a register. Since register 0 fails
        // when maxStackSize is 0, such a function is always refused.
        if (!Reg(f, a))
            return ChunkError::BadCode;
        std::uint32_t b = 0;
        std::uint32_t c = 0;
        switch (info.mode) {
        case ABC:
            b = GetB(i);
            c = GetC(i);
            if (!ArgOk(f, b, info.b) || !ArgOk(f, c, info.c))
                return ChunkError::BadCode;
            break;
        case ABx:
            b = GetBx(i);
            // Here K is a plain 18-bit constant index without the 256 flag. CLOSURE is marked U
            // because its Bx selects a child prototype and is checked in the switch.
            if (info.b == K && b >= f.constants.size())
                return ChunkError::BadCode;
            break;
        case AsBx: {
            // Offsets count from the instruction after the jump. At pc 5 a stored 131068 decodes
            // to -3, giving 5 + 1 - 3 = 3. A target that is a SETLIST count word is refused, as it
            // would be run as an instruction.
            const std::int64_t dest = static_cast<std::int64_t>(pc) + 1 + GetSBx(i);
            if (dest < 0 || dest >= static_cast<std::int64_t>(size) || data[static_cast<std::size_t>(dest)])
                return ChunkError::BadCode;
            break;
        }
        }
        // The instruction either takes the jump after it or steps over that jump, so both pc + 1
        // and pc + 2 must exist. A test at pc 4 needs at least 7 words.
        if (info.test && (pc + 2 >= size || GetOpcode(f.code[pc + 1]) != OP_JMP))
            return ChunkError::BadCode;

        switch (op) {
        case OP_LOADBOOL:
            // A nonzero C skips the next instruction, so pc + 2 has to be a real instruction
            // inside the code.
            if (c != 0 && (pc + 2 >= size || data[pc + 2]))
                return ChunkError::BadCode;
            break;
        case OP_GETUPVAL:
        case OP_SETUPVAL:
            if (b >= f.nups)
                return ChunkError::BadCode;
            break;
        case OP_GETGLOBAL:
        case OP_SETGLOBAL:
            // The ABx case above has already bounded b, which makes this index valid. Globals are
            // looked up by name, so the constant must be a string.
            if (f.constants[b].type != Constant::String)
                return ChunkError::BadCode;
            break;
        case OP_SELF:
            // SELF writes two registers: the method to A and the object to A + 1.
            if (!Reg(f, a + 1))
                return ChunkError::BadCode;
            break;
        case OP_CONCAT:
            // Joins registers B to C inclusive, so at least two are required.
            if (b >= c)
                return ChunkError::BadCode;
            break;
        case OP_TFORLOOP:
            // The loop's results go to A + 3 up to A + 2 + C. With A = 4 and C = 2 these are
            // registers 7 and 8, so only the last one needs the check.
            if (c < 1 || !Reg(f, a + 2 + c))
                return ChunkError::BadCode;
            break;
        case OP_FORLOOP:
        case OP_FORPREP:
            // A numeric loop holds its index, limit and step in A to A + 2 and the script's
            // visible copy of the index in A + 3.
            if (!Reg(f, a + 3))
                return ChunkError::BadCode;
            break;
        case OP_CALL:
        case OP_TAILCALL:
            // B and C store a count plus one, with 0 meaning "up to the top". The function and its
            // B - 1 arguments end at A + B - 1, the C - 1 results at A + C - 2. For A = 2, B = 3,
            // C = 3 that is registers 4 and 3.
            if ((b != 0 && !Reg(f, a + b - 1)) || (c > 1 && !Reg(f, a + c - 2)))
                return ChunkError::BadCode;
            break;
        case OP_RETURN:
            if (b > 1 && !Reg(f, a + b - 2))
                return ChunkError::BadCode;
            break;
        case OP_SETLIST:
            // The values to store sit in A + 1 to A + B, above the table. When C is 0 the count
            // word must not be the last word, or the final RETURN would be data rather than an
            // instruction.
            if ((b > 0 && !Reg(f, a + b)) || (c == 0 && pc + 1 >= size - 1))
                return ChunkError::BadCode;
            break;
        case OP_CLOSURE: {
            if (b >= f.protos.size())
                return ChunkError::BadCode;
            const std::size_t nup = f.protos[b].nups;
            if (pc + nup >= size)
                return ChunkError::BadCode;
            // One word per upvalue of the child follows CLOSURE and says where to capture it: MOVE
            // names a register of this function, GETUPVAL one of its own upvalues. No other opcode
            // is accepted.
            for (std::size_t j = 1; j <= nup; ++j) {
                const std::uint32_t pseudo = f.code[pc + j];
                const std::uint32_t pop = GetOpcode(pseudo);
                if (pop == OP_GETUPVAL ? GetB(pseudo) >= f.nups : pop != OP_MOVE || !Reg(f, GetB(pseudo)))
                    return ChunkError::BadCode;
            }
            // The capture words are operands of the CLOSURE and not executed in turn, so the main
            // loop steps over them.
            pc += nup;
            break;
        }
        case OP_VARARG:
            // VARARG is valid only in a vararg function that does not ask for the old arg table.
            if (!(f.isVararg & kVarargIsVararg) || (f.isVararg & kVarargNeedsArg))
                return ChunkError::BadCode;
            if (b > 1 && !Reg(f, a + b - 2))
                return ChunkError::BadCode;
            break;
        default:
            break;
        }
    }

    for (const Proto& child : f.protos)
        if (ChunkError e = CheckFunction(child, depth + 1); e != ChunkError::None)
            return e;
    return ChunkError::None;
}

// Builds the output in memory. Only size_t changes width with the layout; counts, instructions and
// numbers are written in fixed sizes, so the layout passed in should be one that ParseChunk
// accepts.
class Writer {
public:
    Writer(const Layout& layout, bool strip) : layout_(layout), strip_(strip) {}

    void Header()
    {
        out_.append("\x1bLua", 4);
        // After the four signature bytes come version 5.1, format 0 and the little-endian mark 1,
        // then the four sizes and a 0 for floating-point numbers. That makes the 12 bytes of
        // kHeaderSize.
        const char h[] = {0x51, 0, 1, static_cast<char>(layout_.sizeInt), static_cast<char>(layout_.sizeSizeT),
                          static_cast<char>(layout_.sizeInstruction), static_cast<char>(layout_.sizeNumber), 0};
        out_.append(h, sizeof h);
    }

    void Function(const Proto& f)
    {
        OptString(strip_ ? nullptr : (f.source ? &*f.source : nullptr));
        Int(f.lineDefined);
        Int(f.lastLineDefined);
        out_.push_back(static_cast<char>(f.nups));
        out_.push_back(static_cast<char>(f.numParams));
        out_.push_back(static_cast<char>(f.isVararg));
        out_.push_back(static_cast<char>(f.maxStackSize));
        Int(static_cast<std::int32_t>(f.code.size()));
        for (std::uint32_t i : f.code)
            U32(i);
        Int(static_cast<std::int32_t>(f.constants.size()));
        for (const Constant& k : f.constants) {
            out_.push_back(static_cast<char>(k.type));
            switch (k.type) {
            case Constant::Nil:
                break;
            case Constant::Boolean:
                out_.push_back(k.boolean ? 1 : 0);
                break;
            case Constant::Number: {
                char bytes[8];
                std::memcpy(bytes, &k.number, 8);
                out_.append(bytes, 8);
                break;
            }
            case Constant::String:
                OptString(&k.string);
                break;
            }
        }
        Int(static_cast<std::int32_t>(f.protos.size()));
        for (const Proto& child : f.protos)
            Function(child);
        // A stripped function still writes three zero counts for lines, locals and upvalue names,
        // because the reader expects them.
        if (strip_) {
            Int(0);
            Int(0);
            Int(0);
            return;
        }
        Int(static_cast<std::int32_t>(f.lineInfo.size()));
        for (std::int32_t line : f.lineInfo)
            Int(line);
        Int(static_cast<std::int32_t>(f.locVars.size()));
        for (const LocalVar& var : f.locVars) {
            OptString(&var.name);
            Int(var.startPc);
            Int(var.endPc);
        }
        Int(static_cast<std::int32_t>(f.upvalues.size()));
        for (const std::string& name : f.upvalues)
            OptString(&name);
    }

    // Moves the buffer out, so call it once, after the last write.
    std::string Take() { return std::move(out_); }

private:
    void U32(std::uint32_t v)
    {
        const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
        out_.append(b, 4);
    }
    void Int(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void Size(std::uint64_t v)
    {
        for (unsigned i = 0; i < layout_.sizeSizeT; ++i)
            out_.push_back(static_cast<char>(v >> (8 * i)));
    }
    // The counterpart of the Reader's method: a null pointer is written as size 0, an empty string
    // as size 1 and its zero byte, so the two stay distinct.
    void OptString(const std::string* s)
    {
        if (!s) {
            Size(0);
            return;
        }
        Size(s->size() + 1);
        out_.append(*s);
        out_.push_back('\0');
    }

    Layout layout_;
    bool strip_;
    std::string out_;
};

// Called by lua_dump for each piece of output, with ud as the target string. Returning 0 tells Lua
// to carry on.
int AppendWriter(lua_State*, const void* p, std::size_t size, void* ud)
{
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
    return 0;
}

// The name Lua shows for a chunk in its messages.
const char* DisplayName(const char* name)
{
    if (!name)
        return "?";
    if (*name == '@' || *name == '=')
        return name + 1;
    if (*name == '\x1b')
        return "binary string";
    return name;
}

} // namespace

const char* ErrorText(ChunkError error)
{
    switch (error) {
    case ChunkError::None:
        return "no error";
    case ChunkError::BadHeader:
        return "bad header";
    case ChunkError::Truncated:
        return "unexpected end";
    case ChunkError::BadInteger:
        return "bad integer";
    case ChunkError::BadConstant:
        return "bad constant";
    case ChunkError::BadCode:
        return "bad code";
    case ChunkError::TooDeep:
        return "code too deep";
    }
    return "bad chunk";
}

bool IsBinaryChunk(const void* data, std::size_t size)
{
    return size > 0 && static_cast<const std::uint8_t*>(data)[0] == 0x1B;
}

ChunkError ParseChunk(const void* data, std::size_t size, Chunk& out)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Comes first because the tests below read bytes up to index 11.
    if (size < kHeaderSize)
        return ChunkError::Truncated;
    if (std::memcmp(bytes, "\x1bLua", 4) != 0 || bytes[4] != 0x51 || bytes[5] != 0 || bytes[6] != 1 ||
        bytes[11] != 0)
        return ChunkError::BadHeader;
    const Layout layout{bytes[7], bytes[8], bytes[9], bytes[10]};
    if (layout.sizeInt != 4 || (layout.sizeSizeT != 4 && layout.sizeSizeT != 8) || layout.sizeInstruction != 4 ||
        layout.sizeNumber != 8)
        return ChunkError::BadHeader;

    Chunk chunk;
    chunk.layout = layout;
    Reader reader(bytes + kHeaderSize, size - kHeaderSize, layout);
    if (ChunkError e = reader.Function(chunk.main, 0); e != ChunkError::None)
        return e;
    // Reading proves only that the bytes have the right shape; this pass proves that indices,
    // registers and jumps agree with each other.
    if (ChunkError e = CheckProto(chunk.main); e != ChunkError::None)
        return e;
    out = std::move(chunk);
    return ChunkError::None;
}

ChunkError CheckProto(const Proto& proto) { return CheckFunction(proto, 0); }

std::string WriteChunk(const Proto& main, const Layout& layout, bool strip)
{
    Writer writer(layout, strip);
    writer.Header();
    writer.Function(main);
    return writer.Take();
}

ChunkError TranslateChunk(const void* data, std::size_t size, const Layout& target, std::string& out)
{
    Chunk chunk;
    if (ChunkError e = ParseChunk(data, size, chunk); e != ChunkError::None)
        return e;
    // Strip is false so that debug information survives the change of layout.
    out = WriteChunk(chunk.main, target, false);
    return ChunkError::None;
}

int CompileSource(const char* source, std::size_t size, const char* chunkName, std::string& chunk,
                  std::string* error)
{
    // Compiles in a state of its own, so no running script state is touched. The state is closed
    // on the one path out after this check.
    lua_State* L = luaL_newstate();
    if (!L) {
        if (error)
            *error = "not enough memory";
        return kStatusMemory;
    }
    int status = luaL_loadbuffer(L, source, size, chunkName);
    if (status == 0) {
        std::string out;
        // Dumped into a local first, so chunk keeps its old value if the dump fails.
        if (lua_dump(L, AppendWriter, &out) == 0)
            chunk = std::move(out);
        else
            status = kStatusSyntax; // a C function on top: nothing to dump
    }
    else if (error) {
        std::size_t len = 0;
        const char* msg = lua_tolstring(L, -1, &len);
        // Copied out before lua_close, since the message belongs to the state. The explicit length
        // keeps zero bytes inside the text.
        error->assign(msg ? msg : "", msg ? len : 0);
    }
    lua_close(L);
    return status;
}

int LoadBuffer(lua_State* state, const char* data, std::size_t size, const char* chunkName)
{
    if (!IsBinaryChunk(data, size))
        return luaL_loadbuffer(state, data, size, chunkName);
    Chunk chunk;
    const ChunkError e = ParseChunk(data, size, chunk);
    if (e != ChunkError::None) {
        // Leaves one string on the stack, the same place where luaL_loadbuffer puts its own
        // message, so callers handle both alike.
        lua_pushfstring(state, "%s: %s in precompiled chunk", DisplayName(chunkName), ErrorText(e));
        return kStatusSyntax;
    }
    // A native chunk that passed the checks is handed on byte for byte. On a 64-bit build a chunk
    // with 4-byte size_t takes the path below, where each string's size field grows to 8 bytes.
    if (chunk.layout == Layout::Native())
        return luaL_loadbuffer(state, data, size, chunkName);
    const std::string native = WriteChunk(chunk.main, Layout::Native(), false);
    return luaL_loadbuffer(state, native.data(), native.size(), chunkName);
}

} // namespace LuaChunk
} // namespace bren
