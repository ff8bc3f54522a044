#pragma once
// The event-driven XML reader every dialect reader derives from (Expat underneath), and the
// hand-over of a running parse from one reader to another.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "framework/core/ref_object.h"

struct XML_ParserStruct;

namespace bren {

class CStream;

// Encoding index of a document's declaration: 0 "UTF-8", 1 "UTF-16", 2 "ISO-8859-1",
// 3 "US-ASCII", -1 anything else or no declaration ("unknown"). Exact, case-sensitive names.
std::int32_t XmlEncodingIndex(const char* name);
const char* XmlEncodingName(std::int32_t index);

// "<?xml" at a position below 4 (a UTF-8 signature may stand before it).
bool IsXmlText(const char* text, std::size_t length);
// IsXmlText over up to 8 bytes from the stream's position; the position is kept.
bool IsXmlStream(CStream& stream);

// Between UTF-8 and the game's code page (CP932); the target is replaced. False when the
// conversion yields nothing.
bool Utf8ToAnsi(std::string& target, const char* bytes, std::size_t length);
bool AnsiToUtf8(std::string& target, const char* bytes, std::size_t length);

// The heap cell that owns one Expat parser.
class CXmlParserHandle {
public:
    explicit CXmlParserHandle(XML_ParserStruct* parser) : parser_(parser) {}
    ~CXmlParserHandle();
    CXmlParserHandle(const CXmlParserHandle&) = delete;
    CXmlParserHandle& operator=(const CXmlParserHandle&) = delete;
    XML_ParserStruct* Get() const { return parser_; }

private:
    XML_ParserStruct* parser_;
};

class CXmlReader {
public:
    // The encoding overrides the document's declaration; the game always passes null.
    explicit CXmlReader(const char* encoding = nullptr);
    virtual ~CXmlReader();
    CXmlReader(const CXmlReader&) = delete;
    CXmlReader& operator=(const CXmlReader&) = delete;

    // Resets, then parses the text in one call. Expat's status: 1 success, 0 error.
    virtual int Parse(const char* text, int length, bool isFinal);
    virtual bool Reset(const char* encoding);
    // Delivers the running parser's callbacks to the given reader.
    virtual void SetCallbackTarget(CXmlReader* reader);
    virtual void OnXmlDecl(const char* version, const char* encoding, int standalone);
    virtual void OnStartElement(const char* name, const char** attributes);
    virtual void OnEndElement(const char* name);
    // Text seen before an element starts or ends; true lets the reader drop it, false keeps it
    // growing. The defaults answer true.
    virtual bool OnTextBeforeStart(const char* name, const std::string& text);
    virtual bool OnTextBeforeEnd(const char* name, const std::string& text);
    // The named attribute (exact name) in the game's code page; false (target untouched) when
    // missing or unconvertible.
    virtual bool GetAttribute(const char** attributes, const char* name, std::string& target);
    // The named attribute's bytes as the parser hands them over; null when missing.
    static const char* FindAttribute(const char** attributes, const char* name);
    // As GetAttribute, but read where the parser keeps it when no conversion would change it
    // (plain ASCII, or an undeclared document); other text is converted into the scratch string.
    // Null when missing or unconvertible.
    const char* GetAttributeText(const char** attributes, const char* name, std::string& scratch);
    // GetAttributeText's conversion of a value found beforehand (null stays null).
    const char* ConvertAttributeText(const char* value, std::string& scratch);
    // Each name's value (null when absent, the first when repeated) in one pass over the list,
    // for readers that ask an element for many names, most of them absent.
    static void FindAttributes(const char** attributes, const char* const* names, std::size_t count,
                               const char** values);

    const std::string& GetVersion() const { return version_; }
    std::int32_t GetEncodingIndex() const { return encodingIndex_; }
    const std::string& GetText() const { return text_; }
    // Position and error of the running (or last) parse, for the dialect readers' reports.
    std::uint32_t GetCurrentLineNumber() const;
    const char* GetErrorText() const;
    // Expat's error code of the running (or last) parse; 35 after a parse that a handler stopped.
    std::int32_t GetErrorCode() const;
    // Stops the running parse for good (not resumable); false when no parse is running.
    bool StopParser();

    // The exception a handler caught during the last parse, handed over once.
    std::exception_ptr TakeFailure() { return std::exchange(failure_, nullptr); }
    void RethrowFailure()
    {
        if (std::exception_ptr failure = TakeFailure())
            std::rethrow_exception(failure);
    }

protected:
    // Expat is C, so an exception must not cross it: a handler's work runs here, its exception
    // waits until the parse returns, and the handlers read nothing more meanwhile (stop also
    // ends the parse at once).
    template <class Work>
    void RunGuarded(Work&& work, bool stop = false)
    {
        if (failure_)
            return;
        try {
            work();
        } catch (...) {
            failure_ = std::current_exception();
            if (stop)
                StopParser();
        }
    }
    bool HasFailed() const { return failure_ != nullptr; }

private:
    friend class CXmlDelegation;
    friend struct XmlCallbacks;

    // Whether delivered UTF-8 becomes the game's code page: every declared encoding (Expat
    // hands all of them over as UTF-8); an undeclared document keeps its bytes.
    bool ConvertsText() const { return declared_; }
    void AppendText(const char* bytes, std::size_t length);

    ref_object<CXmlParserHandle> parser_;
    std::string version_;
    std::int32_t encodingIndex_ = -1;
    bool declared_ = false;
    std::string text_;
    std::exception_ptr failure_;
};

// While it lives, the parent's running parse calls the child, which reads attributes and
// text through the parent's parser. Ending it gives everything back.
class CXmlDelegation {
public:
    CXmlDelegation(CXmlReader* parent, CXmlReader* child);
    ~CXmlDelegation();
    CXmlDelegation(const CXmlDelegation&) = delete;
    CXmlDelegation& operator=(const CXmlDelegation&) = delete;

    void Begin(CXmlReader* parent, CXmlReader* child);
    void End();

private:
    ref_object<CXmlParserHandle> childParser_;
    CXmlReader* parent_ = nullptr;
    CXmlReader* child_ = nullptr;
    std::int32_t childEncodingIndex_ = -1;
    bool childDeclared_ = false;
};

} // namespace bren
