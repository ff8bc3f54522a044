#pragma once
// The framework's exception family. Each object carries one text, built at the throw, saying
// where and when it was raised: module path, source name and line, local date and time, message.
#include <cstdint>
#include <exception>
#include <string>

namespace bren::Common {

class CException : public std::exception {
public:
    // Never throws; failures while building the text go to the log and leave the text as far
    // as it got.
    CException(const std::string& message, const std::string& source = "na", std::uint32_t line = 0) noexcept;
    ~CException() override = default;

    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& Text() const noexcept { return text_; }

private:
    std::string text_;
};

#define BREN_DECLARE_EXCEPTION(Name)                                                                    \
    class Name : public CException {                                                                    \
    public:                                                                                             \
        Name(const std::string& message, const std::string& source = "na", std::uint32_t line = 0) noexcept \
            : CException(Prefix(#Name, message), source, line)                                          \
        {                                                                                               \
        }                                                                                               \
    }

// Builds the class-name prefix; an allocation failure gives the message alone.
std::string Prefix(const char* className, const std::string& message) noexcept;

BREN_DECLARE_EXCEPTION(CRuntimeException);
BREN_DECLARE_EXCEPTION(CIndexOutOfBoundsException);
BREN_DECLARE_EXCEPTION(CNullPointerException);
BREN_DECLARE_EXCEPTION(CSyntaxException);
BREN_DECLARE_EXCEPTION(CInterruptedException);
BREN_DECLARE_EXCEPTION(CIllegalMonitorStateException);

#undef BREN_DECLARE_EXCEPTION

// The null-pointer exception ("null") a checked access raises for a missing object.
[[noreturn]] void ThrowNull();

namespace detail {
// Test hook: when set, building an exception's text throws this value (a C string, or a
// non-string value when null is passed with `unknown` set).
void SetExceptionTextFault(const char* fault, bool unknown) noexcept;
} // namespace detail

} // namespace bren::Common
