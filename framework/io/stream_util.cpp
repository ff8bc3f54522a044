/*
 * Compares two streams piece by piece, and turns an empty handle into a logged exception.
 * CompareStreams settles the byte count from what both streams have left before it reads, so a
 * refusal over length moves neither position.
 */
#include "framework/io/stream_util.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"

namespace bren {

bool CompareStreams(CStream& a, CStream& b, std::uint32_t count, std::uint32_t chunk) {
    if (count == 0)
        return false;
    const LONG ra = a.GetRemaining();
    const LONG rb = b.GetRemaining();
    if (count == COMPARE_ALL) {
        if (ra != rb)
            return false;
        // Two equal negative answers pass the test above but give no usable count.
        if (ra < 0)
            return false;
        count = static_cast<std::uint32_t>(ra);
    } else if (ra < 0 || rb < 0 || count > static_cast<std::uint32_t>(ra) ||
               count > static_cast<std::uint32_t>(rb)) {
        return false;
    }
    if (chunk == 0)
        chunk = 4096; // never passed; a zero chunk would make no progress
    // Never larger than count, so a huge chunk does not inflate the buffer. The minimum of 1
    // covers COMPARE_ALL on two exhausted streams, which compare equal.
    const std::uint32_t piece = std::min(chunk, std::max<std::uint32_t>(count, 1));
    std::vector<unsigned char> buffer(static_cast<std::size_t>(piece) * 2);
    unsigned char* first = buffer.data();
    unsigned char* second = first + piece;
    while (count > 0) {
        const std::uint32_t n = std::min(count, piece);
        if (!a.Read(first, n) || !b.Read(second, n))
            return false;
        if (std::memcmp(first, second, n) != 0)
            return false;
        count -= n;
    }
    return true;
}

void ThrowIfNotFound(const StreamRef& stream, const std::string& name) {
    if (stream)
        return;
    std::string text;
    FormatTo(text, "NotFound:%s", name.c_str());
    std::ostream& log = GetLogStream();
    log << text << '\n';
    // Flushed before the throw, so the line is out even if the exception ends the program.
    log.flush();
    throw Common::CException(text);
}

} // namespace bren
