/*
 * Turns Expat's C callbacks into virtual calls on a reader and gathers character data until the
 * next tag. Parse resets the parser, which installs the static functions of XmlCallbacks again,
 * and Expat then calls them with the current reader as user data. A declared encoding makes text
 * and attributes come out in CP932, while Shift_JIS documents are decoded through a process-wide
 * table. CXmlDelegation lends a running parser to a child reader by swapping the parser handle and
 * the user data.
 */
#include "framework/io/xml_reader.h"

#include <algorithm>
#include <cstring>
#include <expat.h>
#include <mutex>
#include <vector>

#include "framework/io/stream.h"
#include "platform/win32/encoding.h"

namespace bren {
namespace {

// The position is the encoding index; both lookups use the fixed bound 4, which must follow a
// change here.
const char* const kEncodingNames[] = {"UTF-8", "UTF-16", "ISO-8859-1", "US-ASCII"};

// Tests the top bit of eight bytes at a time, then the rest singly: 13 bytes take one word and
// five single tests. Empty input counts as ASCII.
bool IsAscii(const char* bytes, std::size_t length)
{
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < length; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    return true;
}

// Accepts exactly one character of one to three bytes; anything else, empty included, is -1. EF BD
// B1 gives 0xF000 | 0xF40 | 0x31 = 0xFF71.
int DecodeUtf8(const std::string& s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    if (s.size() == 1 && p[0] < 0x80)
        return p[0];
    if (s.size() == 2 && (p[0] & 0xE0) == 0xC0)
        return (p[0] & 0x1F) << 6 | (p[1] & 0x3F);
    if (s.size() == 3 && (p[0] & 0xF0) == 0xE0)
        return (p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    return -1;
}

// Code points of CP932: single bytes, and the double-byte pairs by lead byte. A byte or pair
// without a CP932 form is -1 (the converter's '?'). A lead byte's row of pairs is converted when
// a document first uses that lead: one row is 188 conversions, all of them over 11,000, which
// start-up paid for a few documents of one or two leads.
class Cp932Table {
public:
    // A code point, -1 for an invalid byte or -2 for the first byte of a pair. These are the
    // values Expat expects in its own map, so the array is copied there whole.
    int single[256];

    Cp932Table()
    {
        for (int b = 0; b < 256; ++b) {
            // ASCII bypasses the converter, so a real '?' (0x3F) is never taken for the '?' that
            // marks a failed conversion.
            if (b < 0x80) {
                single[b] = b;
            }
            else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
                single[b] = -2;
            }
            else {
                const std::string u = platform::Cp932ToUtf8(std::string(1, static_cast<char>(b)));
                single[b] = u == "?" ? -1 : DecodeUtf8(u);
            }
        }
    }

    // Expat asks only for pairs whose lead maps to -2, but any byte is answered.
    int Pair(unsigned lead, unsigned trail)
    {
        // Only rows of lead bytes are ever filled, so other leads must be turned away before rows_
        // is read.
        if (lead > 0xFF || trail > 0xFF || single[lead] != -2)
            return -1;
        // Parsers on several threads may meet the same lead at once.
        std::call_once(filled_[lead], [&] { Fill(lead, rows_[lead]); });
        return rows_[lead][trail];
    }

private:

    static void Fill(unsigned lead, int* points)
    {
        for (unsigned trail = 0; trail < 256; ++trail) {
            // Set first, so trails outside 0x40 to 0xFC, and 0x7F, stay invalid without a
            // conversion.
            points[trail] = -1;
            if (trail < 0x40 || trail > 0xFC || trail == 0x7F)
                continue;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::string u = platform::Cp932ToUtf8(std::string(pair, 2));
            points[trail] = u == "?" ? -1 : DecodeUtf8(u);
        }
    }

    // The flags apart from the rows: making the table then writes one kilobyte, not a flag in
    // every one of the 256 rows' pages.
    std::once_flag filled_[256];
    // A row means nothing until its once-flag has run; read it through Pair only.
    int rows_[256][256];
};

// One table for the process: it holds no session's state, only the fixed CP932 conversion, each
// row filled once (under its own once-flag) by whoever asks first and read-only after that.
Cp932Table& Cp932()
{
    // Built by the first call, which converts the 68 single bytes that are neither ASCII nor
    // leads; other threads calling meanwhile wait for it.
    static Cp932Table table;
    return table;
}

// Compares whole names with ASCII letters folded to upper case, so "sjis" matches.
bool IsShiftJisName(const char* name)
{
    static const char* const names[] = {"Shift_JIS", "SJIS", "Shift-JIS", "x-sjis", "CP932", "Windows-31J", "MS932"};
    for (const char* n : names) {
        std::size_t i = 0;
        for (; n[i] && name[i]; ++i) {
            char a = n[i], b = name[i];
            if (a >= 'a' && a <= 'z')
                a = static_cast<char>(a - 32);
            if (b >= 'a' && b <= 'z')
                b = static_cast<char>(b - 32);
            if (a != b)
                break;
        }
        // Both strings must end together; otherwise "SJIS2" would match by its beginning.
        if (!n[i] && !name[i])
            return true;
    }
    return false;
}

int XMLCALL ConvertCp932Pair(void*, const char* s)
{
    // The cast to unsigned char keeps a signed lead such as 0x83 from widening to a huge number
    // that Pair would refuse.
    const unsigned lead = static_cast<unsigned char>(s[0]);
    const unsigned trail = static_cast<unsigned char>(s[1]);
    return Cp932().Pair(lead, trail);
}

// Expat asks here about a declared encoding it does not know; the error status ends the parse.
int XMLCALL UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info)
{
    if (!name || !IsShiftJisName(name))
        return XML_STATUS_ERROR;
    const Cp932Table& table = Cp932();
    std::memcpy(info->map, table.single, sizeof info->map);
    // The table lives as long as the process, so there is no per-parser data to carry or release.
    info->data = nullptr;
    info->convert = ConvertCp932Pair;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// Null for a missing cell as well as for a cell without a parser, so callers need one test.
XML_Parser ParserOf(const ref_object<CXmlParserHandle>& handle)
{
    CXmlParserHandle* h = handle.get(0);
    return h ? h->Get() : nullptr;
}

} // namespace

// Expat's callbacks; the user data is the reader that receives them.
struct XmlCallbacks {
    static void XMLCALL XmlDecl(void* ud, const XML_Char* version, const XML_Char* encoding, int standalone)
    {
        auto* reader = static_cast<CXmlReader*>(ud);
        if (version)
            reader->version_ = version;
        reader->encodingIndex_ = XmlEncodingIndex(encoding);
        // Kept apart from the index: "Shift_JIS" has index -1 but is declared, so its text must
        // still be converted.
        reader->declared_ = encoding != nullptr;
        reader->OnXmlDecl(version, encoding, standalone);
    }

    static void XMLCALL Start(void* ud, const XML_Char* name, const XML_Char** attributes)
    {
        auto* reader = static_cast<CXmlReader*>(ud);
        // Pending text is offered before the element itself. In "a<b>c</b>" the start of b offers
        // "a"; if that hook answers false, the end of b offers "ac".
        if (!reader->text_.empty() && reader->OnTextBeforeStart(name, reader->text_))
            reader->text_.clear();
        reader->OnStartElement(name, attributes);
    }

    static void XMLCALL End(void* ud, const XML_Char* name)
    {
        auto* reader = static_cast<CXmlReader*>(ud);
        if (!reader->text_.empty() && reader->OnTextBeforeEnd(name, reader->text_))
            reader->text_.clear();
        reader->OnEndElement(name);
    }

    static void XMLCALL Text(void* ud, const XML_Char* bytes, int length)
    {
        auto* reader = static_cast<CXmlReader*>(ud);
        // Expat reports a line break as a call of its own, which is widened to "\r\n" here: "a",
        // "\n", "b" collects four bytes.
        if (length == 1 && (bytes[0] == '\n' || bytes[0] == '\r')) {
            reader->text_.append("\r\n", 2);
            return;
        }
        reader->AppendText(bytes, static_cast<std::size_t>(length));
    }
};

std::int32_t XmlEncodingIndex(const char* name)
{
    if (!name)
        return -1;
    for (std::int32_t i = 0; i < 4; ++i)
        if (std::strcmp(name, kEncodingNames[i]) == 0)
            return i;
    return -1;
}

const char* XmlEncodingName(std::int32_t index)
{
    return index >= 0 && index < 4 ? kEncodingNames[index] : "unknown";
}

bool IsXmlText(const char* text, std::size_t length)
{
    if (!text || length < 5)
        return false;
    // Keeps the comparison inside the text: length 6 tries positions 0 and 1. Lengths below 5 had
    // to be refused first, since the unsigned subtraction would wrap.
    const std::size_t last = std::min<std::size_t>(3, length - 5);
    for (std::size_t i = 0; i <= last; ++i)
        if (std::memcmp(text + i, "<?xml", 5) == 0)
            return true;
    return false;
}

bool IsXmlStream(CStream& stream)
{
    const DWORD position = stream.Tell();
    // Without a known position the stream could not be put back, so nothing is read.
    if (position == STREAM_UNKNOWN)
        return false;
    // Eight bytes are enough for the five-character mark at its last allowed position, 3.
    const DWORD count = std::min<DWORD>(stream.GetSize(), 8);
    char bytes[8];
    const bool read = stream.Read(bytes, count);
    // The position is restored even when the read failed.
    stream.Seek(static_cast<LONG>(position), STREAM_SEEK_BEGIN);
    return read && IsXmlText(bytes, count);
}

bool Utf8ToAnsi(std::string& target, const char* bytes, std::size_t length)
{
    if (length == 0)
        return false;
    // ASCII bytes are the same in both encodings, so the converter is skipped.
    if (IsAscii(bytes, length)) {
        target.assign(bytes, length);
        return true;
    }
    // Converted into a separate string so that a failure leaves the target untouched.
    std::string out = platform::Utf8ToCp932(std::string(bytes, length));
    if (out.empty())
        return false;
    target = std::move(out);
    return true;
}

bool AnsiToUtf8(std::string& target, const char* bytes, std::size_t length)
{
    if (length == 0)
        return false;
    std::string out = platform::Cp932ToUtf8(std::string(bytes, length));
    if (out.empty())
        return false;
    target = std::move(out);
    return true;
}

CXmlParserHandle::~CXmlParserHandle()
{
    if (parser_)
        XML_ParserFree(parser_);
}

// Only creates the parser; the callbacks are attached by Reset, which Parse runs first.
CXmlReader::CXmlReader(const char* encoding)
    : parser_(new CXmlParserHandle(XML_ParserCreate(encoding))), version_("unknown")
{
}

CXmlReader::~CXmlReader() = default;

// Each call starts a new document, so text cannot be fed in pieces. Reset leaves failure_ alone:
// an exception kept from an earlier parse must be taken first, or RunGuarded skips all work. A
// child must not call this during a delegation, because its parser_ is then the parent's.
int CXmlReader::Parse(const char* text, int length, bool isFinal)
{
    Reset(nullptr);
    XML_Parser parser = ParserOf(parser_);
    if (!parser)
        return XML_STATUS_ERROR;
    return XML_Parse(parser, text, length, isFinal ? 1 : 0) == XML_STATUS_OK ? 1 : 0;
}

bool CXmlReader::Reset(const char* encoding)
{
    version_ = "unknown";
    encodingIndex_ = -1;
    declared_ = false;
    text_.clear();
    XML_Parser parser = ParserOf(parser_);
    if (!parser)
        return false;
    // Expat drops the user data and the element, text and declaration handlers on a reset, so they
    // are installed after it.
    const bool ok = XML_ParserReset(parser, encoding) == XML_TRUE;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, XmlCallbacks::Start, XmlCallbacks::End);
    XML_SetCharacterDataHandler(parser, XmlCallbacks::Text);
    XML_SetXmlDeclHandler(parser, XmlCallbacks::XmlDecl);
    XML_SetUnknownEncodingHandler(parser, UnknownEncoding, nullptr);
    return ok;
}

// Only the user data changes; the installed functions stay and cast it back to CXmlReader, so the
// next callback reaches the new reader.
void CXmlReader::SetCallbackTarget(CXmlReader* reader)
{
    if (XML_Parser parser = ParserOf(parser_))
        XML_SetUserData(parser, reader);
}

void CXmlReader::OnXmlDecl(const char*, const char*, int) {}
void CXmlReader::OnStartElement(const char*, const char**) {}
void CXmlReader::OnEndElement(const char*) {}
bool CXmlReader::OnTextBeforeStart(const char*, const std::string&) { return true; }
bool CXmlReader::OnTextBeforeEnd(const char*, const std::string&) { return true; }

bool CXmlReader::GetAttribute(const char** attributes, const char* name, std::string& target)
{
    const char* value = FindAttribute(attributes, name);
    if (!value)
        return false;
    const std::size_t length = std::strlen(value);
    // The ASCII test also lets an empty value through; Utf8ToAnsi refuses length 0, which would
    // make an empty attribute look missing.
    if (!ConvertsText() || IsAscii(value, length)) {
        target.assign(value, length);
        return true;
    }
    return Utf8ToAnsi(target, value, length);
}

const char* CXmlReader::FindAttribute(const char** attributes, const char* name)
{
    if (!attributes || !name)
        return nullptr;
    // The list alternates names and values and ends with a null name, hence the step of two.
    for (const char** a = attributes; a[0]; a += 2)
        if (a[0][0] == name[0] && std::strcmp(a[0], name) == 0)
            return a[1];
    return nullptr;
}

void CXmlReader::FindAttributes(const char** attributes, const char* const* names, std::size_t count,
                                const char** values)
{
    std::fill(values, values + count, nullptr);
    if (!attributes)
        return;
    for (const char** a = attributes; a[0]; a += 2)
        for (std::size_t i = 0; i < count; ++i)
            if (!values[i] && a[0][0] == names[i][0] && std::strcmp(a[0], names[i]) == 0) {
                values[i] = a[1];
                // An attribute fills one slot only, so the requested names should be distinct; the
                // second of two equal names would stay null.
                break;
            }
}

const char* CXmlReader::GetAttributeText(const char** attributes, const char* name, std::string& scratch)
{
    return ConvertAttributeText(FindAttribute(attributes, name), scratch);
}

// The result points either into the parser's memory, valid only during the callback, or into
// scratch, valid until scratch changes. Copy it to keep it.
const char* CXmlReader::ConvertAttributeText(const char* value, std::string& scratch)
{
    if (!value)
        return nullptr;
    const std::size_t length = std::strlen(value);
    if (!ConvertsText() || IsAscii(value, length))
        return value;
    return Utf8ToAnsi(scratch, value, length) ? scratch.c_str() : nullptr;
}

std::uint32_t CXmlReader::GetCurrentLineNumber() const
{
    XML_Parser parser = ParserOf(parser_);
    return parser ? static_cast<std::uint32_t>(XML_GetCurrentLineNumber(parser)) : 0;
}

const char* CXmlReader::GetErrorText() const
{
    XML_Parser parser = ParserOf(parser_);
    const XML_LChar* text = parser ? XML_ErrorString(XML_GetErrorCode(parser)) : nullptr;
    // Expat has no text for "no error", so that case and a missing parser both give an empty
    // string.
    return text ? text : "";
}

std::int32_t CXmlReader::GetErrorCode() const
{
    XML_Parser parser = ParserOf(parser_);
    return parser ? static_cast<std::int32_t>(XML_GetErrorCode(parser)) : 0;
}

bool CXmlReader::StopParser()
{
    XML_Parser parser = ParserOf(parser_);
    // XML_FALSE aborts instead of suspending. Expat may still deliver a callback or two
    // afterwards, so handlers must tolerate that.
    return parser && XML_StopParser(parser, XML_FALSE) == XML_STATUS_OK;
}

void CXmlReader::AppendText(const char* bytes, std::size_t length)
{
    if (!ConvertsText() || IsAscii(bytes, length)) {
        text_.append(bytes, length);
        return;
    }
    // Utf8ToAnsi replaces its target, so the piece is converted apart and then appended. A piece
    // that cannot be converted is left out.
    std::string converted;
    if (Utf8ToAnsi(converted, bytes, length))
        text_ += converted;
}

CXmlDelegation::CXmlDelegation(CXmlReader* parent, CXmlReader* child) { Begin(parent, child); }

CXmlDelegation::~CXmlDelegation() { End(); }

void CXmlDelegation::Begin(CXmlReader* parent, CXmlReader* child)
{
    // Gives back an earlier child first; its saved parser would otherwise be overwritten. Both
    // readers are held by plain pointers and must outlive the delegation.
    End();
    if (!parent || !child)
        return;
    parent_ = parent;
    child_ = child;
    childParser_ = child->parser_;
    child->parser_ = parent->parser_;
    parent->SetCallbackTarget(child);
    childEncodingIndex_ = child->encodingIndex_;
    childDeclared_ = child->declared_;
    // The declaration was already delivered to the parent. Without this copy the child would count
    // as undeclared and keep UTF-8 bytes where CP932 is expected.
    child->encodingIndex_ = parent->encodingIndex_;
    child->declared_ = parent->declared_;
}

void CXmlDelegation::End()
{
    // The saved handle doubles as the sign of an active delegation, so the destructor may follow
    // an explicit End.
    if (!childParser_)
        return;
    child_->parser_ = childParser_;
    childParser_.release();
    child_->encodingIndex_ = childEncodingIndex_;
    child_->declared_ = childDeclared_;
    // Callbacks return to the immediate parent: with A lending to B and B to C, ending the inner
    // delegation resumes B, not A.
    parent_->SetCallbackTarget(parent_);
    parent_ = nullptr;
    child_ = nullptr;
}

} // namespace bren
