/*
 * Obtains a definition's text and picks a few header values out of it. The constructor either
 * keeps the source string as the document or reads the named file whole. Both paths end in
 * ReadHeader, which runs a small XML reader over the text and hands its results to the members.
 */
#include "game/world/acml.h"

#include <cstring>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/io/stream_util.h"
#include "framework/io/xml_reader.h"
#include "game/app/media.h"

namespace thv {

namespace {

// Reads the few attributes the tables use; the nodes are left to the full reader.
class CAcmlHeaderReader : public bren::CXmlReader {
public:
    std::string name;
    std::int32_t cast = -1;
    float range = 0.0f;

    void OnStartElement(const char* element, const char** attributes) override
    {
        std::string value;
        if (std::strcmp(element, "acml") == 0) {
            if (GetAttribute(attributes, "name", value))
                name = value;
        } else if (std::strcmp(element, "cursor") == 0) {
            // An element without a readable cast gives 0, so -1 remains the mark of a document
            // with no cursor element.
            cast = 0;
            if (GetAttribute(attributes, "cast", value) && !bren::ParseInt(value.c_str(), cast))
                cast = 0;
            if (GetAttribute(attributes, "range", value) && !bren::ParseFloat(value.c_str(), range))
                range = 0.0f;
        }
    }
};

} // namespace

CAcml::CAcml(const std::string& source)
{
    if (!bren::HasSuffixNoCase(source, ".acml")) {
        text_ = source;
        ReadHeader();
        return;
    }
    fileName_ = source;
    bren::StreamRef stream = OpenResource(source);
    bren::ThrowIfNotFound(stream, source);
    const DWORD size = stream->GetSize();
    text_.resize(size == bren::STREAM_UNKNOWN ? 0 : size);
    if (size == bren::STREAM_UNKNOWN || (size != 0 && !stream->Read(text_.data(), size)))
        throw bren::Common::CException("Failed Read:" + source, "na", 0);
    ReadHeader();
}

void CAcml::ReadHeader()
{
    if (text_.empty() || !bren::IsXmlText(text_.data(), text_.size()))
        return;
    CAcmlHeaderReader reader;
    // The reader collects into its own fields, so a parse that breaks off halfway leaves name_,
    // cast_ and cursorRange_ untouched.
    if (reader.Parse(text_.data(), static_cast<int>(text_.size()), true) != 1)
        return;
    name_ = reader.name;
    cast_ = reader.cast;
    cursorRange_ = reader.range;
}

} // namespace thv
