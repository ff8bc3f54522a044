/*
 * Brackets one step of work in the process log, opening its entry on construction and closing it
 * on destruction. Error, Info and InfoNumbered write between the two, and an error sets a flag
 * that the closing line reads. Both ends flush, so an opening without a closing shows which step
 * did not finish.
 */
#include "framework/gfx/log_section.h"

#include "framework/core/log.h"

namespace bren {

CLogSection::CLogSection(const std::string& name, std::uint32_t depth, bool nested)
    : nested_(nested), depth_(depth), indent_(depth, '\t'), innerIndent_(depth + (nested ? 1 : 0), '\t')
{
    std::ostream& log = GetLogStream();
    log << indent_ << name << (nested ? " {\n" : " ... ");
    log.flush();
}

CLogSection::~CLogSection()
{
    std::ostream& log = GetLogStream();
    if (nested_)
        log << indent_;
    log << (nested_ ? "}" : "done.");
    if (errorReported_)
        log << " DetectError";
    log << '\n';
    log.flush();
}

std::ostream& CLogSection::Stream() { return GetLogStream(); }

void CLogSection::Error(const std::string& text)
{
    errorReported_ = true;
    std::ostream& log = GetLogStream();
    log << innerIndent_ << text << '\n';
    log.flush();
}

void CLogSection::Info(const std::string& text)
{
    std::ostream& log = GetLogStream();
    log << innerIndent_ << text << '\n';
    log.flush();
}

void CLogSection::InfoNumbered(const std::string& first, const std::string& second)
{
    std::ostream& log = GetLogStream();
    // Unlike Info, this neither ends the line nor flushes.
    log << innerIndent_ << lineNumber_ << ":" << first << second;
    ++lineNumber_;
}

} // namespace bren
