/*
 * Reads and writes named tables that map 16-bit frame numbers to typed values. CKeyTable handles
 * the shared layout of name, type declaration, key count and frames, and calls the virtual value
 * methods for each key's payload. Failures in the shared layout throw at once, while a value cut
 * short while reading keeps its zero defaults. On writing, a value reports failure by returning
 * false, which CKeyTable turns into an exception. The field helpers at the top carry all
 * fixed-width fields.
 */
#include "framework/scene/key_table.h"

#include <cstring>

#include "framework/core/exception.h"

namespace bren {

namespace {

[[noreturn]] void Throw(const std::string& text)
{
    throw Common::CException(text);
}

} // namespace

bool ReadField(CStream& stream, std::uint8_t& v)
{
    return stream.ReadU8(v);
}

bool ReadField(CStream& stream, std::int16_t& v)
{
    WORD w;
    if (!stream.ReadU16(w))
        return false;
    // The cast keeps the bit pattern, so 0xFFFE becomes -2.
    v = static_cast<std::int16_t>(w);
    return true;
}

bool ReadField(CStream& stream, std::int32_t& v)
{
    DWORD d;
    if (!stream.ReadU32(d))
        return false;
    v = static_cast<std::int32_t>(d);
    return true;
}

bool ReadField(CStream& stream, float& v)
{
    DWORD d;
    if (!stream.ReadU32(d))
        return false;
    // The bits are copied, not converted: 0x3F800000 becomes 1.0, where a cast would give
    // 1065353216.
    std::memcpy(&v, &d, sizeof v);
    return true;
}

bool WriteField(CStream& stream, std::uint8_t v)
{
    return stream.WriteU8(v);
}

bool WriteField(CStream& stream, std::int16_t v)
{
    return stream.WriteU16(static_cast<WORD>(v));
}

bool WriteField(CStream& stream, std::int32_t v)
{
    return stream.WriteU32(static_cast<DWORD>(v));
}

bool WriteField(CStream& stream, float v)
{
    DWORD d;
    std::memcpy(&d, &v, sizeof d);
    return stream.WriteU32(d);
}

// Keys already in the table stay and are merged with those read, so call Clear first to load into
// a used table. A throw after the name check leaves the new name and the keys read so far in
// place.
void CKeyTable::Read(CStream& stream, const std::string& expectedName)
{
    const std::string& e = expectedName;
    std::string name;
    if (!stream.ReadString16(name, 255))
        Throw(e + " Read" + " Row name");
    if (!e.empty() && name != e)
        Throw(e + " Row name is different");
    name_ = name;

    BYTE info[2];
    if (!stream.Read(info, 2))
        Throw(e + " Read" + " TypeInfo");
    // The declared codes are not compared with this class's own.
    BYTE codes[255];
    // The codes must still be consumed for the key count to be read from the right position. Their
    // number is a single byte, so 255 entries are enough.
    if (info[1] != 0 && !stream.Read(codes, info[1]))
        Throw(e + " Read" + " TypeArray");

    WORD count;
    if (!stream.ReadU16(count))
        Throw(e + " Read" + " KeyNum");
    for (WORD i = 0; i < count; ++i) {
        WORD frame;
        if (!stream.ReadU16(frame))
            Throw(e + " Read" + " FrameNo");
        // A repeated frame reads into the same value: the later key wins.
        std::unique_ptr<CKeyValue>& slot = keys_[frame];
        // A slot is null only when its frame is new; the value is created through the subclass so
        // that ReadValue can cast it back.
        if (!slot)
            slot = NewValue();
        ReadValue(stream, *slot);
    }
}

void CKeyTable::Write(CStream& stream, const std::string& name) const
{
    // Writing under another name does not rename the table.
    const std::string& w = name.empty() ? name_ : name;
    if (!stream.WriteString16(w.c_str(), 255))
        Throw(w + " Write" + " RowName");
    const std::vector<std::uint8_t> codes = TypeCodes();
    const BYTE info[2] = {TypeForm(), static_cast<BYTE>(codes.size())};
    if (!stream.Write(info, 2))
        Throw("Write RowType");
    if (!codes.empty() && !stream.Write(codes.data(), static_cast<DWORD>(codes.size())))
        Throw(w + " Write" + " TypeArray");
    // Frames are 16-bit, so 65536 keys are possible but their count is not.
    if (keys_.size() > 0xFFFF || !stream.WriteU16(static_cast<WORD>(keys_.size())))
        Throw(w + " Write" + " KeyNum");
    // The map yields frames in ascending order, whatever order they were read or set in. A throw
    // here leaves the stream partly written.
    for (const auto& [frame, value] : keys_) {
        if (!stream.WriteU16(frame))
            Throw(w + " Write" + " FrameNo");
        if (!WriteValue(stream, *value))
            Throw(w + " Write" + " Value");
    }
}

void CStringKeyValue::Read(CStream& stream)
{
    value.clear();
    stream.ReadString16(value, 255);
}

bool CStringKeyValue::Write(CStream& stream) const
{
    // The length is taken up to the first zero character, as that is all c_str passes on. 254
    // characters plus the zero just fit the limit of 255.
    if (std::strlen(value.c_str()) > kKeyStringMax)
        return false;
    return stream.WriteString16(value.c_str(), 255);
}

void CVec3KeyValue::Read(CStream& stream)
{
    // ReadField leaves a field alone on failure, so clearing first is what gives zeros after a
    // short read and removes the values of an earlier key for the same frame.
    value = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    ReadField(stream, value.x);
    ReadField(stream, value.y);
    ReadField(stream, value.z);
}

bool CVec3KeyValue::Write(CStream& stream) const
{
    return WriteField(stream, value.x) && WriteField(stream, value.y) && WriteField(stream, value.z);
}

void CFloat10KeyValue::Read(CStream& stream)
{
    first = second = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    for (float& f : rest)
        f = 0.0f;
    // The order here must match Write: both vectors first, then the four loose floats, 40 bytes
    // per key.
    for (float* f : {&first.x, &first.y, &first.z, &second.x, &second.y, &second.z})
        ReadField(stream, *f);
    for (float& f : rest)
        ReadField(stream, f);
}

bool CFloat10KeyValue::Write(CStream& stream) const
{
    for (float f : {first.x, first.y, first.z, second.x, second.y, second.z, rest[0], rest[1], rest[2], rest[3]})
        if (!WriteField(stream, f))
            return false;
    return true;
}

void CIntShortKeyValue::Read(CStream& stream)
{
    i = 0;
    s = 0;
    ReadField(stream, i);
    ReadField(stream, s);
}

bool CIntShortKeyValue::Write(CStream& stream) const
{
    return WriteField(stream, i) && WriteField(stream, s);
}

void CIntArrayKeyValue::Read(CStream& stream)
{
    values.clear();
    WORD count;
    // A missing count gives one zero element, whereas a stored count of 0 gives an empty array.
    if (!stream.ReadU16(count)) {
        values.assign(1, 0);
        return;
    }
    // The array gets its full size before reading, so a count of 3 followed by only 7 and 9 yields
    // 7, 9, 0.
    values.assign(count, 0);
    for (std::int32_t& v : values)
        if (!ReadField(stream, v))
            break;
}

bool CIntArrayKeyValue::Write(CStream& stream) const
{
    // The size is checked before the cast, which would otherwise wrap: 65536 elements would be
    // stored as 0.
    if (values.size() > 0xFFFF || !stream.WriteU16(static_cast<WORD>(values.size())))
        return false;
    for (std::int32_t v : values)
        if (!WriteField(stream, v))
            return false;
    return true;
}

std::string FormatRowMessage(const std::string& row, const std::string& column, const std::string& word)
{
    // No space precedes "row:", so "walk", "frame" and "missing" give "walkrow:frame missing".
    return row + "row:" + column + " " + word;
}

} // namespace bren
