#pragma once
// A raw HTTP reply taken apart: status line, header fields and body, a chunked body decoded.
#include <map>
#include <string>

namespace bren {

class CHttpReply {
public:
    CHttpReply() = default;
    explicit CHttpReply(const std::string& text) { Parse(text); }

    // False (reply unchanged) without a head ended by a blank line. Headers add to those already
    // held. Throws std::out_of_range when a chunk claims more bytes than the body has.
    bool Parse(const std::string& text);
    void Clear();

    const std::string& GetStatusLine() const { return statusLine_; }
    const std::map<std::string, std::string>& GetHeaders() const { return headers_; }
    const std::string& GetBody() const { return body_; }

    // The process-wide empty reply.
    static const CHttpReply& Empty();

private:
    std::string statusLine_;
    std::map<std::string, std::string> headers_;
    std::string body_;
};

// Decodes a chunked body in place; what follows the last readable chunk is dropped.
void DechunkBody(std::string& body);

} // namespace bren
