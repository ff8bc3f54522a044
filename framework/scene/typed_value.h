#pragma once
// A small variant: one value of one of thirteen scalar, text or vector types, the type carried
// in a tag byte (framework/io/type_names.h). The value lives in a counted cell, so copies of a
// CTypedValue share it: a setter of the same type writes through to every copy, a setter of
// another type gives this copy a cell of its own.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/io/type_names.h"
#include "platform/d3dx/d3dx_math.h"

namespace bren {

class CTypedValue {
public:
    CTypedValue() = default;

    std::uint8_t GetType() const { return tag_; }

    void SetNil();
    void SetChar(const std::int8_t& value);
    void SetShort(const std::int16_t& value);
    void SetInt(const std::int32_t& value);
    void SetLong(const std::int32_t& value);
    void SetUChar(const std::uint8_t& value);
    void SetUShort(const std::uint16_t& value);
    void SetUInt(const std::uint32_t& value);
    void SetULong(const std::uint32_t& value);
    void SetFloat(const float& value);
    void SetDouble(const double& value);
    void SetBool(const bool& value);
    void SetString(const std::string& value);
    void SetVec3(const D3DXVECTOR3& value);

    // The element, to be read as the type the tag names. Throws CNullPointerException "null"
    // when there is no cell (nil).
    void* GetData() const;

    // Parses text as the given type (not the current one) and stores it: unreadable or
    // out-of-range text stores 0; an unknown tag (nil included) changes nothing.
    void SetFromText(std::uint8_t type, const std::string& text);
    // The value's text by its tag; vec3 as "x:y:z", or "x,y,z" with comma; nil gives "".
    std::string ToText(bool comma = false) const;

private:
    struct Cell {
        virtual ~Cell() = default;
        virtual void* Data() = 0;
    };
    template <class T>
    struct CellOf final : Cell {
        explicit CellOf(const T& v) : value(v) {}
        void* Data() override { return &value; }
        T value;
    };

    template <class T>
    void Set(std::uint8_t tag, const T& value);

    std::uint8_t tag_ = TYPE_NIL;
    ref_object<Cell> cell_;
};

} // namespace bren
