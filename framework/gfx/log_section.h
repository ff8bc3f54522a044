#pragma once
// Indented progress sections of the process log, and the two-operation reporter that device
// creation writes its errors and notes into.
#include <cstdint>
#include <ostream>
#include <string>

namespace bren {

// A reporter whose operations do nothing: the silent sink.
class CDeviceReporter {
public:
    virtual ~CDeviceReporter() = default;
    virtual void Error(const std::string&) {}
    virtual void Info(const std::string&) {}
};

class CLogSection : public CDeviceReporter {
public:
    // Writes the opening: "name {" and a line end when nested, "name ... " otherwise.
    CLogSection(const std::string& name, std::uint32_t depth, bool nested);
    // Writes "}" (on its own indented line) or "done.", then " DetectError" after an error.
    ~CLogSection() override;
    CLogSection(const CLogSection&) = delete;
    CLogSection& operator=(const CLogSection&) = delete;

    void Error(const std::string& text) override;
    void Info(const std::string& text) override;
    // innerIndent, the running number, ":", first and second; no line end of its own.
    void InfoNumbered(const std::string& first, const std::string& second);

    // For callers that write lines of their own.
    std::ostream& Stream();
    const std::string& Indent() const { return indent_; }
    const std::string& InnerIndent() const { return innerIndent_; }
    void MarkError() { errorReported_ = true; }
    bool ErrorReported() const { return errorReported_; }

private:
    bool nested_;
    std::uint32_t depth_;
    std::string indent_;
    std::string innerIndent_;
    std::uint32_t lineNumber_ = 0;
    bool errorReported_ = false;
};

} // namespace bren
