/*
 * Splits a raw HTTP reply at its first blank line into status line, header fields and body, and
 * decodes the body when the head has a Transfer-Encoding field. Parse cuts out the body and passes
 * it to DechunkBody, which shrinks the string in place and gathers the decoded bytes at its front.
 * A malformed size line ends the decoding quietly, while a size that overflows or exceeds the
 * bytes left throws std::out_of_range through Parse.
 */
#include "framework/net/http_reply.h"

#include <cstdint>
#include <stdexcept>

#include "framework/core/text.h"

namespace bren {

namespace {
bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Longer size or extension texts are malformed.
constexpr std::size_t kSizeLineField = 31;
} // namespace

// Everything before p is decoded data, and p is where the next size line starts. For the chunk "4"
// with data "abcd", the size line is removed, p moves to 4 and the line end after the data goes
// too; a following size of 0 ends the loop and the tail is cut.
void DechunkBody(std::string& body)
{
    std::size_t p = 0;
    for (;;) {
        std::string size;
        std::size_t extension = 0;
        bool sawCr = false;
        bool malformed = false;
        std::size_t at = p;
        for (;; ++at) {
            if (at >= body.size()) {
                malformed = true;
                break;
            }
            char c = body[at];
            if (c == '\n')
                break;
            if (IsHexDigit(c))
                size += c;
            else if (c == '\r') {
                if (sawCr) {
                    malformed = true;
                    break;
                }
                sawCr = true;
            } else
                ++extension;
            if (size.size() > kSizeLineField || extension > kSizeLineField) {
                malformed = true;
                break;
            }
        }
        // Digits stop at the first ";": an extension's letters are no part of the size.
        std::size_t digits = 0;
        // For "1a;x=b" size has collected "1ab", but only two digits are counted, which gives 26.
        for (std::size_t i = p; i < at && digits < size.size(); ++i) {
            if (body[i] == ';')
                break;
            if (IsHexDigit(body[i]))
                ++digits;
        }
        if (malformed || !sawCr || digits == 0)
            break;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            char c = size[i];
            int nibble = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
            // Tested before the multiplication, because a larger value would lose its top bits
            // when the next digit is added.
            if (value > (UINT64_MAX >> 4))
                throw std::out_of_range("chunk size");
            value = value * 16 + static_cast<std::uint64_t>(nibble);
        }
        if (value == 0)
            break;
        body.erase(p, at + 1 - p);
        // p never passes the end of the body, so the subtraction cannot wrap.
        if (value > body.size() - p)
            throw std::out_of_range("chunk beyond the body");
        p += static_cast<std::size_t>(value);
        body.erase(p, 2);
    }
    body.erase(p);
}

bool CHttpReply::Parse(const std::string& text)
{
    if (text.empty())
        return false;
    std::size_t separator = text.find("\r\n\r\n");
    if (separator == std::string::npos)
        return false;
    std::vector<std::string> lines;
    TokenizeString(text.substr(0, separator), lines, {"\r", "\n"}, {"'", "\""}, false);
    statusLine_ = lines.empty() ? std::string() : lines[0];
    bool chunked = false;
    for (const std::string& line : lines) {
        std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        std::size_t first = value.find_first_not_of("\t ");
        if (first != std::string::npos)
            value.erase(0, first);
        // The name is kept as received, so searching the map depends on case; a repeated name
        // keeps its last value.
        headers_[name] = value;
        if (CompareNoCase(name.c_str(), "Transfer-Encoding") == 0)
            chunked = true;
    }
    body_ = text.substr(separator + 4);
    if (chunked)
        DechunkBody(body_);
    return true;
}

void CHttpReply::Clear()
{
    statusLine_.clear();
    headers_.clear();
    body_.clear();
}

const CHttpReply& CHttpReply::Empty()
{
    // A function-local static: made once, safely, even when two workers ask first at once.
    static const CHttpReply empty{std::string()};
    return empty;
}

} // namespace bren
