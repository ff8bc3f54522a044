// libFuzzer harness: an arbitrary reply through the reply parser (with de-chunking, whose
// out-of-range error is the only exception it may throw), the status-line extraction and the
// final status line.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "framework/net/http.h"
#include "framework/net/http_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    bren::CHttpReply reply;
    try {
        reply.Parse(text);
    } catch (const std::out_of_range&) {
    }
    // Always the chunked path too, on the bytes as a body.
    std::string body = text;
    try {
        bren::DechunkBody(body);
    } catch (const std::out_of_range&) {
    }
    if (body.size() > text.size())
        __builtin_trap();
    const std::string lines = bren::ExtractStatusLines(text, 0x101);
    bren::HasSuccessStatus(lines, 0x101);
    std::size_t start = 0;
    bren::GetFinalStatusLine(text, 0x101, &start);
    if (start > text.size())
        __builtin_trap();
    return 0;
}
