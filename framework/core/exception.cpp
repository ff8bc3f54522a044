/*
 * Builds an exception's text while the object is made, without letting a failure out of the
 * constructor. Prefix puts the class name before the message, then CException gathers module, file
 * and date and formats them into text_; a failure on the way is logged instead.
 */
#include "framework/core/exception.h"

#include <atomic>

#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/core/path.h"
#include "framework/core/text.h"

namespace bren::Common {

namespace {
std::atomic<const char*> g_fault{nullptr};
std::atomic<bool> g_faultUnknown{false};

void InjectFault()
{
    if (const char* f = g_fault.load())
        throw f;
    if (g_faultUnknown.load())
        throw 0;
}
} // namespace

namespace detail {
void SetExceptionTextFault(const char* fault, bool unknown) noexcept
{
    g_fault = fault;
    g_faultUnknown = unknown;
}
} // namespace detail

std::string Prefix(const char* className, const std::string& message) noexcept
{
    try {
        std::string out = className;
        out += "\r\n";
        out += message;
        return out;
    } catch (...) {
        return {};
    }
}

CException::CException(const std::string& message, const std::string& source, std::uint32_t line) noexcept
{
    // Two layers are needed because logging can fail too: the inner handlers log a failed build,
    // the outer one catches what WriteLog throws. An exception leaving this noexcept constructor
    // would end the program.
    try {
        try {
            const std::string file = GetFileNamePart(source);
            const std::string module = GetModulePath();
            // Runs before text_ is written, so an injected fault leaves the text empty.
            InjectFault();
            const std::string date = DateTimeText(true, nullptr);
            FormatTo(text_, "module:%s\nfile:%s-%lu\ndate:%s\nerror:%s", module.c_str(), file.c_str(),
                     static_cast<unsigned long>(line), date.c_str(), message.c_str());
        } catch (const char* what) {
            WriteLog(what ? what : "unknown", "Internal Exception");
        } catch (...) {
            WriteLog("unknown", "Internal Exception");
        }
    } catch (...) {
        try {
            WriteLog("unknown", "Internal Exception:f");
        } catch (...) {
        }
    }
}

void ThrowNull() { throw CNullPointerException("null"); }

} // namespace bren::Common
