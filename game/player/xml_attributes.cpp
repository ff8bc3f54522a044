/*
 * Reads typed values out of XML attributes and turns bytes and flags back into text. The
 * GetAttribute functions for int, unsigned, byte and bool look the attribute up and hand its raw
 * text to the matching ParseAttribute function, which lets the reader convert it first; the others
 * take converted text from the reader's GetAttribute. A missing attribute is reported by a false
 * result, replaced by a fallback, or thrown as an exception, depending on the function chosen.
 */
#include "game/player/xml_attributes.h"

#include <cstring>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/io/xml_reader.h"
#include "framework/scene/maths.h"
#include "game/data/enumerations.h"

namespace thv {

// The reader's conversion may use scratch for its result, so scratch has to outlive the parse. The
// value goes straight to ParseInt, which decides what it holds after a failure.
bool ParseAttributeInt(bren::CXmlReader& reader, const char* text, std::int32_t& value)
{
    std::string scratch;
    text = reader.ConvertAttributeText(text, scratch);
    return text && bren::ParseInt(text, value);
}

bool ParseAttributeUInt(bren::CXmlReader& reader, const char* text, std::uint32_t& value)
{
    std::string scratch;
    text = reader.ConvertAttributeText(text, scratch);
    return text && bren::ParseUInt(text, value);
}

bool ParseAttributeByte(bren::CXmlReader& reader, const char* text, std::uint8_t& value)
{
    std::string scratch;
    std::uint32_t parsed = 0;
    text = reader.ConvertAttributeText(text, scratch);
    // Parsed in 32 bits so that the range can be tested before narrowing: "255" is stored, while
    // "256" fails and leaves the caller's value alone instead of wrapping to 0.
    if (!text || !bren::ParseUInt(text, parsed) || parsed > 255)
        return false;
    value = static_cast<std::uint8_t>(parsed);
    return true;
}

// False means only that there was no text; any text present counts as a success, with the value
// ParseBool makes of it.
bool ParseAttributeBool(bren::CXmlReader& reader, const char* text, bool& value)
{
    std::string scratch;
    text = reader.ConvertAttributeText(text, scratch);
    if (!text)
        return false;
    value = bren::ParseBool(text);
    return true;
}

// The returned view owns nothing. It may point into scratch, the attribute text or the fallback,
// so the caller keeps all three alive and unchanged while using it.
std::string_view AttributeTextOr(bren::CXmlReader& reader, const char* text, std::string& scratch,
                                 std::string_view fallback)
{
    text = reader.ConvertAttributeText(text, scratch);
    return text != nullptr ? std::string_view(text) : fallback;
}

bool GetAttributeInt(bren::CXmlReader& reader, const char** attributes, const char* name, std::int32_t& value)
{
    // The lookup result is passed on untested; the null check comes after the conversion in
    // ParseAttributeInt.
    return ParseAttributeInt(reader, bren::CXmlReader::FindAttribute(attributes, name), value);
}

bool GetAttributeUInt(bren::CXmlReader& reader, const char** attributes, const char* name, std::uint32_t& value)
{
    return ParseAttributeUInt(reader, bren::CXmlReader::FindAttribute(attributes, name), value);
}

bool GetAttributeByte(bren::CXmlReader& reader, const char** attributes, const char* name, std::uint8_t& value)
{
    return ParseAttributeByte(reader, bren::CXmlReader::FindAttribute(attributes, name), value);
}

bool GetAttributeBool(bren::CXmlReader& reader, const char** attributes, const char* name, bool& value)
{
    return ParseAttributeBool(reader, bren::CXmlReader::FindAttribute(attributes, name), value);
}

bool GetAttributeString(bren::CXmlReader& reader, const char** attributes, const char* name, std::string& value)
{
    return reader.GetAttribute(attributes, name, value);
}

void GetAttributeStringDefault(bren::CXmlReader& reader, const char** attributes, const char* name,
                               std::string& value, const std::string& fallback)
{
    if (!reader.GetAttribute(attributes, name, value))
        value = fallback;
}

void ThrowAttributeNotFound(bren::CXmlReader& reader, const char* name)
{
    throw bren::Common::CException(
        bren::FormatString("NotFound:%s(%d)", name, static_cast<int>(reader.GetCurrentLineNumber())));
}

// Returns only when the attribute was found, so callers need no check of their own but must be
// ready for the exception.
std::string RequireAttribute(bren::CXmlReader& reader, const char** attributes, const char* name)
{
    std::string text;
    if (!reader.GetAttribute(attributes, name, text))
        ThrowAttributeNotFound(reader, name);
    return text;
}

bool ScanAttribute(bren::CXmlReader& reader, const char** attributes, const char* name, float& value)
{
    std::string text;
    // Parsing into a local keeps the caller's value untouched when the attribute is missing or is
    // not a number.
    float parsed = 0;
    if (!reader.GetAttribute(attributes, name, text) || !bren::ParseFloat(text.c_str(), parsed))
        return false;
    value = parsed;
    return true;
}

bool GetAttributeFloatDefault(bren::CXmlReader& reader, const char** attributes, const char* name, float& value,
                              float fallback)
{
    // The fallback covers text that fails to parse as well as a missing attribute, and the false
    // result does not tell the two apart.
    if (ScanAttribute(reader, attributes, name, value))
        return true;
    value = fallback;
    return false;
}

bool GetAttributeVec3(bren::CXmlReader& reader, const char** attributes, const char* name, D3DXVECTOR3& value)
{
    std::string text;
    D3DXVECTOR3 parsed(0, 0, 0);
    if (!reader.GetAttribute(attributes, name, text) || !bren::ParseVec3(text.c_str(), &parsed))
        return false;
    value = parsed;
    return true;
}

bool GetAttributeWord(bren::CXmlReader& reader, const char** attributes, const char* name, std::uint16_t& value)
{
    std::string text;
    std::uint32_t parsed = 0;
    // The upper bound keeps the cast below lossless: 65535 passes, 65536 is refused.
    if (!reader.GetAttribute(attributes, name, text) || !bren::ParseUInt(text.c_str(), parsed) || parsed > 0xFFFFu)
        return false;
    value = static_cast<std::uint16_t>(parsed);
    return true;
}

// Works on plain text without a reader, so no attribute conversion takes place; the range rule is
// that of ParseAttributeByte.
bool ParseByte(const char* text, std::uint8_t& value)
{
    std::uint32_t parsed = 0;
    if (!bren::ParseUInt(text, parsed) || parsed > 255)
        return false;
    value = static_cast<std::uint8_t>(parsed);
    return true;
}

bool GetAttributeBoolDefault(bren::CXmlReader& reader, const char** attributes, const char* name, bool& value,
                             bool fallback)
{
    // Unlike the float version, the fallback is used only when there is no text, because
    // GetAttributeBool accepts whatever text it finds.
    if (GetAttributeBool(reader, attributes, name, value))
        return true;
    value = fallback;
    return false;
}

void GetAttributeStringRequired(bren::CXmlReader& reader, const char** attributes, const char* name,
                                std::string& value)
{
    // When the attribute is missing the exception leaves before the assignment, so value keeps its
    // old content.
    value = RequireAttribute(reader, attributes, name);
}

std::string UIntToString(std::uint8_t value) { return FormatUInt(value); }

// Every non-zero byte becomes "true", so 2 and 1 give the same text.
std::string BoolToString(std::uint8_t value) { return value != 0 ? "true" : "false"; }

} // namespace thv
