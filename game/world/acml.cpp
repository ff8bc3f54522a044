#include "game/world/acml.h"

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/io/stream_util.h"
#include "game/app/media.h"

namespace thv {

CAcml::CAcml(const std::string& source)
{
    if (!bren::HasSuffixNoCase(source, ".acml")) {
        text_ = source;
        return;
    }
    fileName_ = source;
    bren::StreamRef stream = OpenResource(source);
    bren::ThrowIfNotFound(stream, source);
    const DWORD size = stream->GetSize();
    text_.resize(size == bren::STREAM_UNKNOWN ? 0 : size);
    if (size == bren::STREAM_UNKNOWN || (size != 0 && !stream->Read(text_.data(), size)))
        throw bren::Common::CException("Failed Read:" + source, "na", 0);
}

} // namespace thv
