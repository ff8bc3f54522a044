/*
 * Translates key-frame tables between a line-based text and their binary file form. ParseSource
 * turns text into rows, columns and keys, and BuildFile writes these with offset tables that it
 * fills in as each part is placed. DumpFile goes the other way: it loads the binary, identifies
 * each column by the type bytes stored with it, and prints lines that ParseSource can read. Both
 * directions share one list of types, whose entries wrap the Fields parser and printer of a value
 * class. A new value type therefore needs a Fields specialisation and an entry in that list.
 */
#include "tools/mtatool/mta_source.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "framework/core/exception.h"
#include "framework/io/stream.h"
#include "framework/scene/mta_table.h"

namespace mtatool {

using namespace bren;

namespace {

using Tokens = std::vector<std::string>;

// The whole token must be a number. The empty token is refused first, because strtof would use
// nothing of it and still leave end at the terminating zero, which looks like success.
bool ParseNumber(const std::string& t, float& out)
{
    if (t.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtof(t.c_str(), &end);
    return *end == '\0';
}

// Takes an optional sign and then decimal digits, or hexadecimal ones after 0x: "-0x10" is -16. A
// leading zero does not mean octal, so "010" is 10. out may already be written when the range test
// fails.
bool ParseInteger(const std::string& t, long long lo, long long hi, long long& out)
{
    if (t.empty())
        return false;
    const char* s = t.c_str();
    const bool negative = *s == '-';
    const char* digits = negative || *s == '+' ? s + 1 : s;
    const int base = (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) ? 16 : 10;
    if (base == 16)
        digits += 2;
    // strtoull would accept a sign of its own, so a second one, as in "--5" or "0x-5", is refused
    // here.
    if (*digits == '\0' || *digits == '-' || *digits == '+')
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long magnitude = std::strtoull(digits, &end, base);
    // The bound of 2^40 lies above every range the callers ask for and keeps the conversion to
    // long long and the negation below from overflowing.
    if (*end != '\0' || errno == ERANGE || magnitude > (1ull << 40))
        return false;
    out = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return out >= lo && out <= hi;
}

// Escapes the two characters that Tokenize treats specially inside quotes, so a"b is written as
// "a\"b" and reads back unchanged.
std::string Quote(const std::string& s)
{
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "\"";
}

std::string FloatText(float v)
{
    char buf[64];
    // Nine significant digits are enough for a 32-bit float to read back as the same value: 0.1f
    // prints as 0.100000001.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

// Per value class: the source tokens of one key's value and back.
template <class V>
struct Fields;

// One token is one string. Quotes allow blanks in it, and "" gives the empty string, because
// Tokenize keeps empty quoted words.
template <>
struct Fields<CStringKeyValue> {
    static bool Parse(const Tokens& t, CStringKeyValue& v, std::string& err)
    {
        if (t.size() != 1) {
            err = "a string key takes one value";
            return false;
        }
        if (t[0].size() > kKeyStringMax || t[0].find('\0') != std::string::npos) {
            err = "string value longer than 254 bytes";
            return false;
        }
        v.value = t[0];
        return true;
    }
    static std::string Print(const CStringKeyValue& v) { return " " + Quote(v.value); }
};

// The type of the target decides at compile time between the float and the integer parser. err
// names the offending token.
template <class T>
bool ParseField(const std::string& tok, T& out, std::string& err)
{
    if constexpr (std::is_same_v<T, float>) {
        if (ParseNumber(tok, out))
            return true;
        err = "not a number: " + tok;
        return false;
    } else {
        long long v;
        // The range covers both the signed and the unsigned spelling of the same width. For a
        // byte, -1 and 255 are both accepted and both stored as 255; for a 16-bit field, 65535 is
        // stored as -1.
        const long long lo = std::is_same_v<T, std::uint8_t>   ? -128
                             : std::is_same_v<T, std::int16_t> ? -32768
                                                               : -2147483648ll;
        const long long hi = std::is_same_v<T, std::uint8_t>   ? 255
                             : std::is_same_v<T, std::int16_t> ? 65535
                                                               : 4294967295ll;
        if (!ParseInteger(tok, lo, hi, v)) {
            err = "not an integer in range: " + tok;
            return false;
        }
        out = static_cast<T>(v);
        return true;
    }
}

// Prints by the stored type, not by the spelling in the source: a byte given as -1 comes back as
// 255. to_string promotes a byte to int, so it prints as a number and not as a character.
template <class T>
std::string FieldText(T v)
{
    if constexpr (std::is_same_v<T, float>)
        return FloatText(v);
    else
        return std::to_string(v);
}

// Serves the types made of N equal values, and the token count must be exactly N.
template <class T, std::uint8_t Code, std::size_t N>
struct Fields<TFixedKeyValue<T, Code, N>> {
    using V = TFixedKeyValue<T, Code, N>;
    static bool Parse(const Tokens& t, V& v, std::string& err)
    {
        if (t.size() != N) {
            err = "this type takes " + std::to_string(N) + " values per key";
            return false;
        }
        for (std::size_t i = 0; i < N; ++i)
            if (!ParseField(t[i], v.v[i], err))
                return false;
        return true;
    }
    static std::string Print(const V& v)
    {
        std::string s;
        // Each value brings its own leading blank, which is also what separates it from the frame
        // number that Ops prints first.
        for (T f : v.v)
            s += " " + FieldText(f);
        return s;
    }
};

template <>
struct Fields<CVec3KeyValue> {
    static bool Parse(const Tokens& t, CVec3KeyValue& v, std::string& err)
    {
        if (t.size() != 3) {
            err = "this type takes 3 values per key";
            return false;
        }
        // The chain stops at the first bad token, so err describes that one.
        return ParseField(t[0], v.value.x, err) && ParseField(t[1], v.value.y, err) &&
               ParseField(t[2], v.value.z, err);
    }
    static std::string Print(const CVec3KeyValue& v)
    {
        return " " + FloatText(v.value.x) + " " + FloatText(v.value.y) + " " + FloatText(v.value.z);
    }
};

template <>
struct Fields<CFloat10KeyValue> {
    // Sets the order of the ten values in the text. Parse and Print both use it, so a change here
    // alters reading and writing together.
    static std::vector<float*> Slots(CFloat10KeyValue& v)
    {
        return {&v.first.x, &v.first.y, &v.first.z, &v.second.x, &v.second.y, &v.second.z,
                &v.rest[0], &v.rest[1], &v.rest[2], &v.rest[3]};
    }
    static bool Parse(const Tokens& t, CFloat10KeyValue& v, std::string& err)
    {
        if (t.size() != 10) {
            err = "this type takes 10 values per key";
            return false;
        }
        std::vector<float*> slots = Slots(v);
        for (std::size_t i = 0; i < 10; ++i)
            if (!ParseField(t[i], *slots[i], err))
                return false;
        return true;
    }
    static std::string Print(const CFloat10KeyValue& v)
    {
        // Slots hands out writable pointers, so the constant value is copied first.
        CFloat10KeyValue copy = v;
        std::string s;
        for (float* f : Slots(copy))
            s += " " + FloatText(*f);
        return s;
    }
};

template <>
struct Fields<CIntShortKeyValue> {
    static bool Parse(const Tokens& t, CIntShortKeyValue& v, std::string& err)
    {
        if (t.size() != 2) {
            err = "this type takes 2 values per key";
            return false;
        }
        // The order in the text is the integer first, then the short, and Print keeps to it.
        return ParseField(t[0], v.i, err) && ParseField(t[1], v.s, err);
    }
    static std::string Print(const CIntShortKeyValue& v) { return " " + std::to_string(v.i) + " " + std::to_string(v.s); }
};

template <>
struct Fields<CIntArrayKeyValue> {
    static bool Parse(const Tokens& t, CIntArrayKeyValue& v, std::string& err)
    {
        if (t.size() > 0xFFFF) {
            err = "more than 65535 elements";
            return false;
        }
        // No tokens at all is valid and gives an empty array, so a key line may hold just its
        // frame number.
        v.values.resize(t.size());
        for (std::size_t i = 0; i < t.size(); ++i)
            if (!ParseField(t[i], v.values[i], err))
                return false;
        return true;
    }
    static std::string Print(const CIntArrayKeyValue& v)
    {
        std::string s;
        for (std::int32_t x : v.values)
            s += " " + std::to_string(x);
        return s;
    }
};


// Records of mixed fields, as the behaviour columns hold them: form 0 is one element of the
// listed fields per key, form 1 a u16 element count and that many elements.
struct MixedField {
    // Tells which member holds the value: text for a string field, bits for the others.
    std::uint8_t code = 0;
    std::uint32_t bits = 0; // byte, integer or float bits
    std::string text;
};

// The template arguments describe the layout: the form, then the code of each field in an element.
// Fields lie in one flat list, so field c of element e is at e * n + c, where n is the number of
// codes.
template <std::uint8_t Form, std::uint8_t... C>
class TMixedKeyValue : public CKeyValue {
public:
    static constexpr std::uint8_t kForm = Form;
    static std::vector<std::uint8_t> Codes() { return {C...}; }
    std::vector<MixedField> fields; // elements one after the other

    // Replaces the fields with those from the stream and stops at the first read that fails,
    // keeping what was read up to then.
    void Read(CStream& stream)
    {
        fields.clear();
        // Form 0 stores no count, so the single element assumed here stands.
        WORD elements = 1;
        if (Form == 1 && !stream.ReadU16(elements))
            return;
        for (WORD e = 0; e < elements; ++e)
            for (std::uint8_t code : Codes()) {
                MixedField f;
                f.code = code;
                if (!ReadOne(stream, f))
                    return;
                fields.push_back(f);
            }
    }
    bool Write(CStream& stream) const
    {
        const std::size_t n = Codes().size();
        // The element count is recovered from the flat list: 6 fields with 2 codes per element are
        // 3 elements. It must fit the 16-bit count in front of them.
        if (Form == 1 && (fields.size() / n > 0xFFFF || !stream.WriteU16(static_cast<WORD>(fields.size() / n))))
            return false;
        // The fields follow one another without markers, so a reader depends on the same codes in
        // the same order.
        for (const MixedField& f : fields) {
            bool ok = true;
            if (f.code == KEY_FIELD_BYTE)
                ok = stream.WriteU8(static_cast<BYTE>(f.bits));
            else if (f.code == KEY_FIELD_STRING)
                ok = f.text.size() <= kKeyStringMax && stream.WriteString16(f.text.c_str(), 255);
            else
                ok = stream.WriteU32(f.bits);
            if (!ok)
                return false;
        }
        return true;
    }

private:
    // Reads one field by its code. Floats and integers both arrive as 32 raw bits and get their
    // meaning when they are printed.
    static bool ReadOne(CStream& stream, MixedField& f)
    {
        if (f.code == KEY_FIELD_BYTE) {
            BYTE b;
            if (!stream.ReadU8(b))
                return false;
            f.bits = b;
            return true;
        }
        if (f.code == KEY_FIELD_STRING)
            return stream.ReadString16(f.text, 255);
        DWORD v;
        if (!stream.ReadU32(v))
            return false;
        f.bits = v;
        return true;
    }
};

// Parses and prints records by walking the tokens or fields in step with the list of codes.
template <std::uint8_t Form, std::uint8_t... C>
struct Fields<TMixedKeyValue<Form, C...>> {
    using V = TMixedKeyValue<Form, C...>;
    static bool Parse(const Tokens& t, V& v, std::string& err)
    {
        const std::vector<std::uint8_t> codes = V::Codes();
        // Form 0 needs exactly one token per code. Form 1 needs whole elements, so with 2 codes 6
        // tokens pass and 5 fail, and no tokens at all is an empty list.
        if ((Form == 0 && t.size() != codes.size()) || (Form == 1 && t.size() % codes.size() != 0)) {
            err = "this type takes " + std::to_string(codes.size()) + (Form == 1 ? " values per element" : " values per key");
            return false;
        }
        if (Form == 1 && t.size() / codes.size() > 0xFFFF) {
            err = "more than 65535 elements";
            return false;
        }
        for (std::size_t i = 0; i < t.size(); ++i) {
            MixedField f;
            // The codes repeat for each element: with 3 codes, token 4 is the second field of the
            // second element and takes code 1.
            f.code = codes[i % codes.size()];
            if (f.code == KEY_FIELD_STRING) {
                // Write passes the text on as a C string, so a zero byte inside it would cut it
                // short.
                if (t[i].size() > kKeyStringMax || t[i].find('\0') != std::string::npos) {
                    err = "string value longer than 254 bytes";
                    return false;
                }
                f.text = t[i];
            } else if (f.code == KEY_FIELD_FLOAT) {
                float x;
                if (!ParseField(t[i], x, err))
                    return false;
                // Copies the bit pattern instead of converting the value: 1.0 is kept as
                // 0x3F800000.
                std::memcpy(&f.bits, &x, 4);
            } else if (f.code == KEY_FIELD_BYTE) {
                std::uint8_t x;
                if (!ParseField(t[i], x, err))
                    return false;
                f.bits = x;
            } else {
                std::int32_t x;
                if (!ParseField(t[i], x, err))
                    return false;
                f.bits = static_cast<std::uint32_t>(x);
            }
            // Appends, so v has to start out empty; Ops passes a new value for each key.
            v.fields.push_back(f);
        }
        return true;
    }
    static std::string Print(const V& v)
    {
        std::string s;
        for (const MixedField& f : v.fields) {
            if (f.code == KEY_FIELD_STRING) {
                s += " " + Quote(f.text);
            } else if (f.code == KEY_FIELD_FLOAT) {
                float x;
                std::memcpy(&x, &f.bits, 4);
                s += " " + FloatText(x);
            } else if (f.code == KEY_FIELD_BYTE) {
                s += " " + std::to_string(f.bits);
            } else {
                // Integers print as signed: 0xFFFFFFFF in the source is stored with the same bits
                // and comes back as -1.
                s += " " + std::to_string(static_cast<std::int32_t>(f.bits));
            }
        }
        return s;
    }
};

// Hides the value class behind plain functions, so that the parser and the dumper can handle all
// column types alike. add and print cast the table to its real class, so they may be given only
// tables that came from the same entry's make.
struct TypeOps {
    std::string name;
    std::function<std::unique_ptr<CKeyTable>()> make;
    std::function<bool(CKeyTable&, std::uint16_t, const Tokens&, std::string&)> add;
    std::function<void(const CKeyTable&, std::string&)> print;
};

// Builds the entry for value class V; its codes and form come from V, and only the name used in
// the text is given here.
template <class V>
TypeOps Ops(const char* name)
{
    return {name, [] { return std::unique_ptr<CKeyTable>(new TKeyTable<V>()); },
            [](CKeyTable& t, std::uint16_t frame, const Tokens& toks, std::string& err) {
                // A new value for each key, because the parser of the mixed types appends to what
                // it is given.
                V v;
                if (!Fields<V>::Parse(toks, v, err))
                    return false;
                // The key reaches the table only after all its tokens have parsed.
                static_cast<TKeyTable<V>&>(t).Set(frame, v);
                return true;
            },
            [](const CKeyTable& t, std::string& out) {
                static_cast<const TKeyTable<V>&>(t).ForEach([&](std::uint16_t frame, const V& v) {
                    // Produces a line that ParseSource accepts again, such as "key 12 1 0.5" for a
                    // float2 column.
                    out += "key " + std::to_string(frame) + Fields<V>::Print(v) + "\n";
                });
            }};
}

// Built on the first call and then unchanged to the end of the program, so the entry pointers
// handed out by FindType and FindDeclared stay valid.
const std::vector<TypeOps>& Types()
{
    static const std::vector<TypeOps> types = {
        Ops<CStringKeyValue>("string"),     Ops<CByteKeyValue>("byte"),       Ops<CFloatKeyValue>("float"),     Ops<CFloat2KeyValue>("float2"),
        Ops<CVec3KeyValue>("vec3"),         Ops<CFloat4KeyValue>("float4"),   Ops<CFloat7KeyValue>("float7"),
        Ops<CFloat10KeyValue>("float10"),   Ops<CShortKeyValue>("short"),     Ops<CShort2KeyValue>("short2"),
        Ops<CIntKeyValue>("int"),           Ops<CIntShortKeyValue>("intshort"), Ops<CIntArrayKeyValue>("intarray"),
        Ops<TMixedKeyValue<0, 2, 2, 5>>("byte2float"),
        Ops<TMixedKeyValue<1, 2>>("bytelist"),
        Ops<TMixedKeyValue<0, 2, 5, 4, 5, 5>>("blur"),
        Ops<TMixedKeyValue<0, 5, 6>>("floatstring"),
    };
    return types;
}


// The motion commands of behaviour files and the column type each is written with.
const std::map<std::string, std::string>& CommandTypes()
{
    // Each type given here must be a name in Types(), because ParseSource looks it up with
    // FindType just as it does a type written in the source.
    static const std::map<std::string, std::string> types = [] {
        std::map<std::string, std::string> m;
        m["Translation"] = "vec3";
        for (const char* c : {"AddRotation", "Orientation", "InitInertia", "RiseUp", "GravityRate", "DecreaseHp"})
            m[c] = "float";
        for (const char* c : {"OrientationExm", "ShakeEx"})
            m[c] = "byte2float";
        for (const char* c : {"InputRotation", "Inertia", "GravityReset", "Clear", "ClearAttack", "ClearVictim",
                              "FlipDirection", "LookATK", "CursorSkillTick", "CameraMove", "Shake", "SkillSignal",
                              "VisualAF", "EdgeAF", "Hidden", "Invincible", "PlayVoice"})
            m[c] = "byte";
        for (const char* c : {"Hit", "Effect", "PlaySE", "ToggleEffect"})
            m[c] = "bytelist";
        m["Blur"] = "blur";
        m["Liberation"] = "floatstring";
        for (const char* c : {"Goto", "Air", "Land", "MinusGravity", "Victim", "CursorDown", "CursorUp", "AttackA",
                              "AttackB", "AttackAB", "ChargeA", "ChargeB", "ChargeAB", "AirAttackA", "AirAttackB",
                              "AirAttackAB", "AirChargeA", "AirChargeB", "AirChargeAB", "KeyToggleOnA",
                              "KeyToggleOnB", "KeyToggleOnC", "KeyToggleOnH"})
            m[c] = "string";
        return m;
    }();
    return types;
}

// Compares names exactly, capitals included, and returns null for an unknown one.
const TypeOps* FindType(const std::string& name)
{
    for (const TypeOps& t : Types())
        if (t.name == name)
            return &t;
    return nullptr;
}

// Finds the entry by the form and codes stored in a file, since the file does not hold the type's
// name. An empty table is made from each entry to ask for these. The first match wins, so two
// entries with the same form and codes could not be told apart.
const TypeOps* FindDeclared(std::uint8_t form, const std::vector<std::uint8_t>& codes)
{
    for (const TypeOps& t : Types()) {
        auto table = t.make();
        if (table->TypeForm() == form && table->TypeCodes() == codes)
            return &t;
    }
    return nullptr;
}

// Splits a line into words; "..." quotes (with \" and \\) may hold blanks; # starts a comment.
bool Tokenize(const std::string& line, Tokens& out, std::string& err)
{
    // The caller uses one token list for all its lines, so the words of the previous line are
    // dropped here.
    out.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            // Reached only where a new word would begin. Inside a bare word '#' is an ordinary
            // character, so a#b stays one word.
            break;
        } else if (c == '"') {
            std::string word;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // A backslash takes the next character as it is, whatever it is: \" gives a quote
                // and \n gives the letter n.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    word += line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    word += line[i++];
                }
            }
            if (!closed) {
                err = "unterminated quote";
                return false;
            }
            // Added even when empty, so that "" counts as a token.
            out.push_back(word);
        } else {
            std::string word;
            // A quote ends a bare word, so ab"c d" gives two tokens, ab and c d.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"')
                word += line[i++];
            out.push_back(word);
        }
    }
    return true;
}

// Applies to row and column names the same limit that string values have, and refuses zero bytes,
// since BuildFile ends a row name with one.
bool CheckName(const std::string& name, std::string& err)
{
    if (name.size() > kKeyStringMax || name.find('\0') != std::string::npos) {
        err = "name longer than 254 bytes";
        return false;
    }
    return true;
}

// Low byte first: 0x1234 becomes 34 12. Bits above the lower 16 are dropped, so callers must keep
// to the range.
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    // The low half goes first, which together with Put16 gives the four bytes in little-endian
    // order.
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Overwrites four bytes that must already exist; it does not extend the vector.
void Patch32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

} // namespace

// The names follow the order of Types() and are gathered once, on the first call.
const std::vector<std::string>& TypeNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const TypeOps& t : Types())
            n.push_back(t.name);
        return n;
    }();
    return names;
}

// Reads line by line, with each line acting on the newest row or column, so the order row, column,
// key is required. Rows are added to out without clearing it, and after an error out keeps what
// was read before.
bool ParseSource(const std::string& text, Source& out, std::string& error)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // The type of the newest column, or null while the current row has none.
    const TypeOps* type = nullptr;
    Tokens t;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        // Counts blank and comment lines too, so that messages give the real line in the source.
        ++number;
        std::string err;
        if (!Tokenize(line, t, err))
            return fail(err);
        if (t.empty())
            continue;
        long long v;
        if (t[0] == "version") {
            if (t.size() != 2 || !ParseInteger(t[1], 0, 65535, v))
                return fail("usage: version <0..65535>");
            out.version = static_cast<std::uint16_t>(v);
        } else if (t[0] == "row") {
            long long length;
            if (t.size() != 4 || !ParseInteger(t[1], 0, 4294967295ll, v) || !ParseInteger(t[3], 0, 65535, length))
                return fail("usage: row <id> <name> <length in frames>");
            if (!CheckName(t[2], err))
                return fail(err);
            Row row;
            row.id = static_cast<std::uint32_t>(v);
            row.name = t[2];
            row.length = static_cast<std::uint16_t>(length);
            out.rows.push_back(std::move(row));
            // The new row has no column yet. Without this reset a key line directly after it would
            // pass the check below and call back() on an empty column list.
            type = nullptr;
        } else if (t[0] == "column" || t[0] == "command") {
            if (out.rows.empty())
                return fail(t[0] + " before any row");
            if (t[0] == "command") {
                if (t.size() != 2)
                    return fail("usage: command <motion command name>");
                auto known = CommandTypes().find(t[1]);
                if (known == CommandTypes().end())
                    return fail("unknown motion command: " + t[1]);
                // Adding the type turns the line into the three words of a column line, so
                // "command Blur" continues exactly like "column Blur blur".
                t.push_back(known->second);
            } else if (t.size() != 3) {
                return fail("usage: column <name> <type>");
            }
            if (!CheckName(t[1], err))
                return fail(err);
            type = FindType(t[2]);
            if (!type)
                return fail("unknown type: " + t[2]);
            Row& row = out.rows.back();
            // BuildFile writes the number of columns in 16 bits.
            if (row.columns.size() >= 0xFFFF)
                return fail("more than 65535 columns in a row");
            Column column;
            column.name = t[1];
            column.type = t[2];
            column.table = type->make();
            column.table->SetName(t[1]);
            row.columns.push_back(std::move(column));
        } else if (t[0] == "key") {
            if (!type)
                return fail("key before any column");
            if (t.size() < 2 || !ParseInteger(t[1], 0, 65535, v))
                return fail("usage: key <frame 0..65535> <values...>");
            // A type that is not null means the newest row has at least one column, so both back()
            // calls are valid.
            Column& column = out.rows.back().columns.back();
            if (!type->add(*column.table, static_cast<std::uint16_t>(v), Tokens(t.begin() + 2, t.end()), err))
                return fail(err);
            // Tested after adding, so 65535 keys pass and one more fails.
            if (column.table->GetKeyCount() > 0xFFFF)
                return fail("more than 65535 keys in a column");
        } else {
            return fail("unknown word: " + t[0]);
        }
    }
    return true;
}

// Writes the magic, the version, the row count and a table of row offsets, then the rows. Each row
// holds its id, name, length and column count, followed by its own offset table and its columns.
// All offsets count from the start of the file.
bool BuildFile(const Source& source, std::vector<std::uint8_t>& out, std::string& error)
{
    out.clear();
    Put32(out, kMtaMagic);
    Put16(out, source.version);
    Put32(out, static_cast<std::uint32_t>(source.rows.size()));
    const std::size_t rowTable = out.size();
    // Reserves zeros for the offsets, which are patched as each row begins. The table starts at
    // byte 4 + 2 + 4 = 10, so with two rows the first row begins at byte 18.
    out.resize(out.size() + 4 * source.rows.size());
    for (std::size_t i = 0; i < source.rows.size(); ++i) {
        const Row& row = source.rows[i];
        Patch32(out, rowTable + 4 * i, static_cast<std::uint32_t>(out.size()));
        Put32(out, row.id);
        // The stored length includes the ending zero, so "abc" is written with length 4.
        Put16(out, static_cast<std::uint32_t>(row.name.size() + 1));
        out.insert(out.end(), row.name.begin(), row.name.end());
        out.push_back(0);
        Put16(out, row.length);
        Put16(out, static_cast<std::uint32_t>(row.columns.size()));
        const std::size_t columnTable = out.size();
        out.resize(out.size() + 4 * row.columns.size());
        for (std::size_t j = 0; j < row.columns.size(); ++j) {
            // Patched before the column is added, while the size of out still equals the column's
            // offset.
            Patch32(out, columnTable + 4 * j, static_cast<std::uint32_t>(out.size()));
            // Each column is written to a stream of its own and then appended, so its size need
            // not be known beforehand.
            CMemoryStream s(0, STREAM_GENERIC_READ | STREAM_GENERIC_WRITE, GROWTH_DOUBLE);
            try {
                row.columns[j].table->Write(s, row.columns[j].name);
            } catch (const Common::CException& e) {
                const std::string text = e.what();
                // Keeps only the part after the "\nerror:" marker, whose 7 characters are skipped;
                // without the marker the whole text is used.
                const std::size_t at = text.find("\nerror:");
                error = "row " + row.name + ": " + (at == std::string::npos ? text : text.substr(at + 7));
                return false;
            }
            const std::uint8_t* p = s.GetBuffer().get(0);
            out.insert(out.end(), p, p + s.GetSize());
        }
        // Keeps the file within the signed 32-bit range, since DumpFile seeks with LONG offsets.
        if (out.size() > 0x7FFFFFFF) {
            error = "file larger than 2 GiB";
            return false;
        }
    }
    return true;
}

// Uses the loaded table for the rows and the offsets of their columns, but reads the columns again
// from the stream, because their type has to be known before a matching table can be made. Stops
// at the first column that cannot be read or identified.
bool DumpFile(const std::vector<std::uint8_t>& bytes, std::string& out, std::string& error)
{
    CMemoryStream s(bytes.data(), static_cast<DWORD>(bytes.size()), STREAM_GENERIC_READ, GROWTH_FIXED);
    CMtaTable table(s);
    if (!table.IsLoaded()) {
        error = "not a loadable key-frame table";
        return false;
    }
    // Assigned only after the table has loaded, so out is untouched when loading fails.
    out = "version " + std::to_string(table.GetVersion()) + "\n";
    for (DWORD i = 0; i < table.GetRowCount(); ++i) {
        const CMtaRow* row = table.GetRowAt(i);
        out += "row " + std::to_string(row->id) + " " + Quote(row->name) + " " + std::to_string(row->length) + "\n";
        for (const auto& [position, offset] : row->columnsByPosition) {
            std::string name;
            BYTE info[2];
            std::vector<std::uint8_t> codes;
            // Looks ahead at the start of the column: its name, one byte for the form and one for
            // the number of codes, with the codes following.
            if (!s.Seek(static_cast<LONG>(offset), STREAM_SEEK_BEGIN) || !s.ReadString16(name, 255) ||
                !s.Read(info, 2)) {
                error = "row " + row->name + ": column " + std::to_string(position) + " cannot be read";
                return false;
            }
            codes.resize(info[1]);
            // A column may declare no codes, and then there is nothing to read.
            if (info[1] != 0 && !s.Read(codes.data(), info[1])) {
                error = "row " + row->name + ": column " + name + " cannot be read";
                return false;
            }
            const TypeOps* type = FindDeclared(info[0], codes);
            if (!type) {
                error = "row " + row->name + ": column " + name + " declares an unknown type";
                return false;
            }
            auto keys = type->make();
            try {
                // The look ahead has moved the stream, so it goes back for Read to start at the
                // column's first byte.
                s.Seek(static_cast<LONG>(offset), STREAM_SEEK_BEGIN);
                keys->Read(s, name);
            } catch (const Common::CException& e) {
                error = "row " + row->name + ": " + e.what();
                return false;
            }
            out += "column " + Quote(name) + " " + type->name + "\n";
            // keys was made by this same entry, as the cast inside print requires.
            type->print(*keys, out);
        }
    }
    return true;
}

} // namespace mtatool
