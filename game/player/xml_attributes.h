#pragma once
// Typed readers of XML attributes and the small formatters of save values, shared by every
// dialect reader so that numbers and flags read the same way everywhere.
#include <cstdint>
#include <string>

namespace bren {
class CXmlReader;
}

namespace thv {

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

// "%u" of a byte.
std::string UIntToString(std::uint8_t value);
// "true" for any non-zero byte, else "false".
std::string BoolToString(std::uint8_t value);

} // namespace thv
