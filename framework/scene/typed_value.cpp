/*
 * Holds one value of a run-time type in a reference-counted cell, with a tag that says how to read
 * it. The typed setters go through Set, which writes into the existing cell when the type stays
 * and makes a new one when it changes; holders of the same cell therefore see a same-type write
 * but not a change of type. SetFromText parses text into those setters, and ToText reads the cell
 * back by its tag.
 */
#include "framework/scene/typed_value.h"

#include <cstdio>

#include "framework/core/text.h"
#include "framework/scene/maths.h"

namespace bren {

// T must be the type that belongs to the tag: the cast below relies on the tag alone, so a
// mismatch would write through the wrong type.
template <class T>
void CTypedValue::Set(std::uint8_t tag, const T& value)
{
    if (tag_ == tag) {
        // Same type: overwrite the shared element (checked: an empty cell throws "null").
        *static_cast<T*>(cell_[0].Data()) = value;
        return;
    }
    // The new cell is complete before cell_ and tag_ change, so an exception while building it
    // leaves the old value in place. TYPE_INT and TYPE_LONG share a C++ type but are different
    // tags, so going from one to the other also makes a new cell.
    ref_object<Cell> fresh(new CellOf<T>(value), true);
    cell_ = fresh;
    tag_ = tag;
}

void CTypedValue::SetNil()
{
    tag_ = TYPE_NIL;
    // Gives up this reference only; other holders keep the cell and its value.
    cell_.release();
}

void CTypedValue::SetChar(const std::int8_t& value) { Set(TYPE_CHAR, value); }
void CTypedValue::SetShort(const std::int16_t& value) { Set(TYPE_SHORT, value); }
void CTypedValue::SetInt(const std::int32_t& value) { Set(TYPE_INT, value); }
void CTypedValue::SetLong(const std::int32_t& value) { Set(TYPE_LONG, value); }
void CTypedValue::SetUChar(const std::uint8_t& value) { Set(TYPE_UCHAR, value); }
void CTypedValue::SetUShort(const std::uint16_t& value) { Set(TYPE_USHORT, value); }
void CTypedValue::SetUInt(const std::uint32_t& value) { Set(TYPE_UINT, value); }
void CTypedValue::SetULong(const std::uint32_t& value) { Set(TYPE_ULONG, value); }
void CTypedValue::SetFloat(const float& value) { Set(TYPE_FLOAT, value); }
void CTypedValue::SetDouble(const double& value) { Set(TYPE_DOUBLE, value); }
void CTypedValue::SetBool(const bool& value) { Set(TYPE_BOOL, value); }
void CTypedValue::SetString(const std::string& value) { Set(TYPE_STRING, value); }
void CTypedValue::SetVec3(const D3DXVECTOR3& value) { Set(TYPE_VEC3, value); }

// The pointer leads into the shared cell: later same-type writes show through it, and it must not
// be used once the cell is released.
void* CTypedValue::GetData() const
{
    return cell_[0].Data();
}

namespace {

// A number outside the limits gives 0, not the nearest limit: with -128 to 127, "300" returns 0
// and not 127.
std::int32_t SignedInRange(const std::string& text, std::int32_t lo, std::int32_t hi)
{
    std::int32_t v = 0;
    if (!ParseInt(text.c_str(), v) || v < lo || v > hi)
        return 0;
    return v;
}

std::uint32_t UnsignedInRange(const std::string& text, std::uint32_t hi)
{
    std::uint32_t v = 0;
    if (!ParseUInt(text.c_str(), v) || v > hi)
        return 0;
    return v;
}

D3DXVECTOR3 Vec3FromText(const std::string& text)
{
    D3DXVECTOR3 v;
    return ScanVec3(text.c_str(), &v) ? v : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

} // namespace

// Numeric text that does not parse is stored as zero of the requested type. A type without a case
// here changes nothing, neither value nor tag.
void CTypedValue::SetFromText(std::uint8_t type, const std::string& text)
{
    switch (type) {
    case TYPE_CHAR:
        SetChar(static_cast<std::int8_t>(SignedInRange(text, -128, 127)));
        break;
    case TYPE_SHORT:
        SetShort(static_cast<std::int16_t>(SignedInRange(text, -32768, 32767)));
        break;
    case TYPE_INT:
    case TYPE_LONG: {
        std::int32_t v = 0;
        if (!ParseInt(text.c_str(), v))
            v = 0;
        type == TYPE_INT ? SetInt(v) : SetLong(v);
        break;
    }
    case TYPE_UCHAR:
        SetUChar(static_cast<std::uint8_t>(UnsignedInRange(text, 255)));
        break;
    case TYPE_USHORT:
        SetUShort(static_cast<std::uint16_t>(UnsignedInRange(text, 65535)));
        break;
    case TYPE_UINT:
    case TYPE_ULONG: {
        std::uint32_t v = 0;
        if (!ParseUInt(text.c_str(), v))
            v = 0;
        type == TYPE_UINT ? SetUInt(v) : SetULong(v);
        break;
    }
    case TYPE_FLOAT:
    case TYPE_DOUBLE: {
        // Doubles are parsed as float too and then widened, so they carry float precision:
        // "16777217" is stored as 16777216.
        float v = 0.0f;
        if (!ParseFloat(text.c_str(), v))
            v = 0.0f;
        if (type == TYPE_FLOAT)
            SetFloat(v);
        else
            SetDouble(static_cast<double>(v));
        break;
    }
    case TYPE_BOOL:
        SetBool(ParseBool(text.c_str()));
        break;
    case TYPE_STRING:
        SetString(text);
        break;
    case TYPE_VEC3:
        SetVec3(Vec3FromText(text));
        break;
    default:
        break;
    }
}

std::string CTypedValue::ToText(bool comma) const
{
    switch (tag_) {
    case TYPE_CHAR:
        return FormatString("%d", *static_cast<const std::int8_t*>(GetData()));
    case TYPE_SHORT:
        return FormatString("%d", *static_cast<const std::int16_t*>(GetData()));
    case TYPE_INT:
        return FormatString("%d", *static_cast<const std::int32_t*>(GetData()));
    case TYPE_LONG:
        return FormatString("%ld", static_cast<long>(*static_cast<const std::int32_t*>(GetData())));
    case TYPE_UCHAR:
        return FormatString("%u", *static_cast<const std::uint8_t*>(GetData()));
    case TYPE_USHORT:
        return FormatString("%u", *static_cast<const std::uint16_t*>(GetData()));
    case TYPE_UINT:
        return FormatString("%u", *static_cast<const std::uint32_t*>(GetData()));
    case TYPE_ULONG:
        return FormatString("%lu", static_cast<unsigned long>(*static_cast<const std::uint32_t*>(GetData())));
    case TYPE_FLOAT:
        return FormatString("%ff", static_cast<double>(*static_cast<const float*>(GetData())));
    case TYPE_DOUBLE:
        return FormatString("%f", *static_cast<const double*>(GetData()));
    case TYPE_BOOL:
        return *static_cast<const bool*>(GetData()) ? "true" : "false";
    case TYPE_STRING:
        return *static_cast<const std::string*>(GetData());
    case TYPE_VEC3: {
        // Formatted into a growable string: huge components need far more than 128 bytes.
        const auto& v = *static_cast<const D3DXVECTOR3*>(GetData());
        return FormatString(comma ? "%ff,%ff,%ff" : "%ff:%ff:%ff", static_cast<double>(v.x),
                            static_cast<double>(v.y), static_cast<double>(v.z));
    }
    default:
        return std::string();
    }
}

} // namespace bren
