#pragma once
// Typed readers of XML attributes and the small formatters of save values, shared by every
// dialect reader so that numbers and flags read the same way everywhere.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/d3dx/d3dx_math.h"

namespace bren {
class CXmlReader;
}

namespace thv {

// The typed readers of a value found beforehand (CXmlReader::FindAttributes), converted as the
// named ones below convert it; a null value is an absent attribute.
bool ParseAttributeInt(bren::CXmlReader& reader, const char* text, std::int32_t& value);
bool ParseAttributeUInt(bren::CXmlReader& reader, const char* text, std::uint32_t& value);
bool ParseAttributeByte(bren::CXmlReader& reader, const char* text, std::uint8_t& value);
bool ParseAttributeBool(bren::CXmlReader& reader, const char* text, bool& value);
// The converted text, or the fallback when absent or unconvertible.
std::string_view AttributeTextOr(bren::CXmlReader& reader, const char* text, std::string& scratch,
                                 std::string_view fallback);

// Each answers true when it stored a value; an absent attribute leaves the value untouched.
// Numbers read as decimal, or hexadecimal after "0x".
bool GetAttributeInt(bren::CXmlReader& reader, const char** attributes, const char* name, std::int32_t& value);
bool GetAttributeUInt(bren::CXmlReader& reader, const char** attributes, const char* name, std::uint32_t& value);
// False (value untouched) above 255.
bool GetAttributeByte(bren::CXmlReader& reader, const char** attributes, const char* name, std::uint8_t& value);
// Any present text is stored: true for "1", "on", "yes", "true", "valid", "enable" (any case).
bool GetAttributeBool(bren::CXmlReader& reader, const char** attributes, const char* name, bool& value);
bool GetAttributeString(bren::CXmlReader& reader, const char** attributes, const char* name, std::string& value);
void GetAttributeStringDefault(bren::CXmlReader& reader, const char** attributes, const char* name,
                               std::string& value, const std::string& fallback);

// The attribute's text; a missing one throws "NotFound:%s(%d)" with the name and the parser's line.
std::string RequireAttribute(bren::CXmlReader& reader, const char** attributes, const char* name);
// Throws the "NotFound:%s(%d)" exception for a required attribute that did not read.
[[noreturn]] void ThrowAttributeNotFound(bren::CXmlReader& reader, const char* name);


// Readers of the visual definition, modification and model description dialects.
// One float ("%f" in the C locale); the value is written only when it read.
bool ScanAttribute(bren::CXmlReader& reader, const char** attributes, const char* name, float& value);
// As ScanAttribute; on failure value := fallback and the answer is false.
bool GetAttributeFloatDefault(bren::CXmlReader& reader, const char** attributes, const char* name, float& value,
                              float fallback);
// Three floats as ParseVec3 reads them; written only when they read.
bool GetAttributeVec3(bren::CXmlReader& reader, const char** attributes, const char* name, D3DXVECTOR3& value);
// An unsigned number of at most 0xFFFF.
bool GetAttributeWord(bren::CXmlReader& reader, const char** attributes, const char* name, std::uint16_t& value);
// An unsigned number of at most 255.
bool ParseByte(const char* text, std::uint8_t& value);
// Present: value := ParseBool(text), true; absent: value := fallback, false.
bool GetAttributeBoolDefault(bren::CXmlReader& reader, const char** attributes, const char* name, bool& value,
                             bool fallback);
// Present: the text; absent: the "NotFound:%s(%d)" exception.
void GetAttributeStringRequired(bren::CXmlReader& reader, const char** attributes, const char* name,
                                std::string& value);

// "%u" of a byte.
std::string UIntToString(std::uint8_t value);
// "true" for any non-zero byte, else "false".
std::string BoolToString(std::uint8_t value);

} // namespace thv
