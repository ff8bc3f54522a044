#pragma once
// Typed key tables: a name, a declaration of the value type and keys (frame number -> value),
// the column format of the key-frame table files. One table class per value type; all share
// the layout and the read and write rules of CKeyTable.
//
// Binary form: name (2-byte-length string, at most 255 with its zero), TypeInfo form (1 byte),
// TypeInfo count n (1 byte), n type codes, key count (u16), then per key the frame (u16) and
// the value's fields. Type codes: 2 byte, 3 short, 4 int, 5 float, 6 string. Form 0 stores one
// value of the listed fields per key; form 1 stores a u16 element count and that many
// elements of its single type.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/io/stream.h"
#include "platform/d3dx/d3dx_math.h"

namespace bren {

enum : std::uint8_t {
    KEY_FIELD_BYTE = 2,
    KEY_FIELD_SHORT = 3,
    KEY_FIELD_INT = 4,
    KEY_FIELD_FLOAT = 5,
    KEY_FIELD_STRING = 6,
};

// Longest text a string field holds: its length word counts the zero and may not pass 255.
inline constexpr std::size_t kKeyStringMax = 254;

class CKeyValue {
public:
    virtual ~CKeyValue() = default;
};

// Little-endian fields. Reads leave the field untouched when the stream runs short.
bool ReadField(CStream& stream, std::uint8_t& v);
bool ReadField(CStream& stream, std::int16_t& v);
bool ReadField(CStream& stream, std::int32_t& v);
bool ReadField(CStream& stream, float& v);
bool WriteField(CStream& stream, std::uint8_t v);
bool WriteField(CStream& stream, std::int16_t v);
bool WriteField(CStream& stream, std::int32_t v);
bool WriteField(CStream& stream, float v);

// The abstract table. Keys are held in ascending frame order, each frame once.
class CKeyTable {
public:
    CKeyTable() = default;
    CKeyTable(CKeyTable&&) = default;
    CKeyTable& operator=(CKeyTable&&) = default;
    virtual ~CKeyTable() = default;

    // Reads a table at the stream's position. A non-empty expected name must match the name
    // read. Throws bren::Common::CException on a failed read of the name, type declaration,
    // key count or a frame number; the declared type is not checked against this class.
    virtual void Read(CStream& stream, const std::string& expectedName);
    // Writes the table under name (its own name when empty). Throws on any failed write,
    // including a value the format cannot hold (so no file lacks a value).
    virtual void Write(CStream& stream, const std::string& name) const;

    const std::string& GetName() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    std::size_t GetKeyCount() const { return keys_.size(); }
    // Whether a key sits at exactly this frame; there is no in-between lookup.
    bool HasKey(std::uint16_t frame) const { return keys_.count(frame) != 0; }
    void Clear() { keys_.clear(); }

    // The type declaration this class writes.
    virtual std::uint8_t TypeForm() const = 0;
    virtual std::vector<std::uint8_t> TypeCodes() const = 0;

protected:
    virtual std::unique_ptr<CKeyValue> NewValue() const = 0;
    // Value fields; reads are not checked (a short stream leaves zeros), writes are.
    virtual void ReadValue(CStream& stream, CKeyValue& value) const = 0;
    virtual bool WriteValue(CStream& stream, const CKeyValue& value) const = 0;

    std::string name_;
    std::map<std::uint16_t, std::unique_ptr<CKeyValue>> keys_;
};

// A table of one value class V. V supplies kForm, Codes(), Read(stream) and Write(stream).
template <class V>
class TKeyTable : public CKeyTable {
public:
    using Value = V;

    // Adds or replaces the key at frame.
    V& Set(std::uint16_t frame, const V& value)
    {
        auto& slot = keys_[frame];
        slot = std::make_unique<V>(value);
        return static_cast<V&>(*slot);
    }
    // The key at exactly this frame, or null.
    const V* Find(std::uint16_t frame) const
    {
        auto it = keys_.find(frame);
        return it == keys_.end() ? nullptr : static_cast<const V*>(it->second.get());
    }
    // Visits the keys in ascending frame order.
    template <class F>
    void ForEach(F&& f) const
    {
        for (const auto& [frame, value] : keys_)
            f(frame, static_cast<const V&>(*value));
    }

    std::uint8_t TypeForm() const override { return V::kForm; }
    std::vector<std::uint8_t> TypeCodes() const override { return V::Codes(); }

protected:
    std::unique_ptr<CKeyValue> NewValue() const override { return std::make_unique<V>(); }
    void ReadValue(CStream& stream, CKeyValue& value) const override { static_cast<V&>(value).Read(stream); }
    bool WriteValue(CStream& stream, const CKeyValue& value) const override
    {
        return static_cast<const V&>(value).Write(stream);
    }
};

// Form 0 values of N fields of one fixed-width type.
template <class T, std::uint8_t Code, std::size_t N>
class TFixedKeyValue : public CKeyValue {
public:
    static constexpr std::uint8_t kForm = 0;
    static std::vector<std::uint8_t> Codes() { return std::vector<std::uint8_t>(N, Code); }

    TFixedKeyValue() = default;
    TFixedKeyValue(std::initializer_list<T> init)
    {
        std::size_t i = 0;
        for (T x : init)
            if (i < N)
                v[i++] = x;
    }
    T v[N] = {};

    void Read(CStream& stream)
    {
        for (T& f : v)
            f = T();
        for (T& f : v)
            ReadField(stream, f);
    }
    bool Write(CStream& stream) const
    {
        for (const T& f : v)
            if (!WriteField(stream, f))
                return false;
        return true;
    }
};

class CStringKeyValue : public CKeyValue {
public:
    static constexpr std::uint8_t kForm = 0;
    static std::vector<std::uint8_t> Codes() { return {KEY_FIELD_STRING}; }

    CStringKeyValue() = default;
    explicit CStringKeyValue(std::string text) : value(std::move(text)) {}
    std::string value;

    void Read(CStream& stream);
    // False (nothing written) for a text longer than kKeyStringMax.
    bool Write(CStream& stream) const;
};

// Integers are kept as the bytes read; the command that uses a field decides its sign.
using CByteKeyValue = TFixedKeyValue<std::uint8_t, KEY_FIELD_BYTE, 1>;
using CFloatKeyValue = TFixedKeyValue<float, KEY_FIELD_FLOAT, 1>;
using CFloat2KeyValue = TFixedKeyValue<float, KEY_FIELD_FLOAT, 2>;
using CFloat4KeyValue = TFixedKeyValue<float, KEY_FIELD_FLOAT, 4>;
using CFloat7KeyValue = TFixedKeyValue<float, KEY_FIELD_FLOAT, 7>;
using CShortKeyValue = TFixedKeyValue<std::int16_t, KEY_FIELD_SHORT, 1>;
using CShort2KeyValue = TFixedKeyValue<std::int16_t, KEY_FIELD_SHORT, 2>;
using CIntKeyValue = TFixedKeyValue<std::int32_t, KEY_FIELD_INT, 1>;

// Three floats read as a vector.
class CVec3KeyValue : public CKeyValue {
public:
    static constexpr std::uint8_t kForm = 0;
    static std::vector<std::uint8_t> Codes() { return {KEY_FIELD_FLOAT, KEY_FIELD_FLOAT, KEY_FIELD_FLOAT}; }
    D3DXVECTOR3 value{0.0f, 0.0f, 0.0f};
    void Read(CStream& stream);
    bool Write(CStream& stream) const;
};

// Ten floats held as two vectors and four floats.
class CFloat10KeyValue : public CKeyValue {
public:
    static constexpr std::uint8_t kForm = 0;
    static std::vector<std::uint8_t> Codes() { return std::vector<std::uint8_t>(10, KEY_FIELD_FLOAT); }
    D3DXVECTOR3 first{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 second{0.0f, 0.0f, 0.0f};
    float rest[4] = {};
    void Read(CStream& stream);
    bool Write(CStream& stream) const;
};

// A 4-byte integer, then a 2-byte integer.
class CIntShortKeyValue : public CKeyValue {
public:
    static constexpr std::uint8_t kForm = 0;
    static std::vector<std::uint8_t> Codes() { return {KEY_FIELD_INT, KEY_FIELD_SHORT}; }
    std::int32_t i = 0;
    std::int16_t s = 0;
    void Read(CStream& stream);
    bool Write(CStream& stream) const;
};

// Form 1: a u16 count, then that many 4-byte integers.
class CIntArrayKeyValue : public CKeyValue {
public:
    static constexpr std::uint8_t kForm = 1;
    static std::vector<std::uint8_t> Codes() { return {KEY_FIELD_INT}; }
    std::vector<std::int32_t> values;
    // Data ending before the count gives one element 0, as the game's tables expect; elements
    // cut short stay 0.
    void Read(CStream& stream);
    // False for more than 65535 elements.
    bool Write(CStream& stream) const;
};

using CStringKeyTable = TKeyTable<CStringKeyValue>;
using CByteKeyTable = TKeyTable<CByteKeyValue>;
using CFloatKeyTable = TKeyTable<CFloatKeyValue>;
using CFloat2KeyTable = TKeyTable<CFloat2KeyValue>;
using CVec3KeyTable = TKeyTable<CVec3KeyValue>;
using CFloat4KeyTable = TKeyTable<CFloat4KeyValue>;
using CFloat7KeyTable = TKeyTable<CFloat7KeyValue>;
using CFloat10KeyTable = TKeyTable<CFloat10KeyValue>;
using CShortKeyTable = TKeyTable<CShortKeyValue>;
using CShort2KeyTable = TKeyTable<CShort2KeyValue>;
using CIntKeyTable = TKeyTable<CIntKeyValue>;
using CIntShortKeyTable = TKeyTable<CIntShortKeyValue>;
using CIntArrayKeyTable = TKeyTable<CIntArrayKeyValue>;

// The text of the row-level log entries: row + "row:" + column + " " + word.
std::string FormatRowMessage(const std::string& row, const std::string& column, const std::string& word);

} // namespace bren
