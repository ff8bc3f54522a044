#pragma once
// The run's log file (log\<executable>.log beside the executable, emptied at every start, CR LF
// line ends) and the error reporter that also shows a message box.
#include <cstdint>
#include <ostream>
#include <string>

#include "platform/win32/win_types.h"

namespace bren {

// The calling thread's stream into the run's log (the same object on every call from one
// thread). Each '\n' is stored as CR LF. A line stays with its thread until its line feed (or a
// flush) and then goes to the file whole, so lines written from several threads never mix.
std::ostream& GetLogStream();

// One entry: the title line when the title is not empty, then the text; CR LF pairs become
// line feeds; flushed at once. Entries from several threads never interleave.
void WriteLog(const std::string& text, const std::string& title = std::string(), std::uint32_t style = 0,
              HWND owner = nullptr);
// The message box first, then the same entry as WriteLog.
void ReportError(const std::string& text, const std::string& title = std::string(),
                 std::uint32_t style = 0x40010, HWND owner = nullptr);

// Inside a catch block: reports the exception in flight by kind through ReportError with the
// style 0x40010 and no owner: an exception ("exception CatchHandler"), a framework string
// ("_STL::string CatchHandler"), a character pointer ("char* CatchHandler"), anything else as
// the text of the thread's last error ("unknown CatchHandler").
void ReportCaughtException();

// The same table, written to the log only (WriteLog), without a message box.
void LogCaughtException();

// The same table with a sink of one's own: called with the text and the handler's title.
using CaughtExceptionSink = void (*)(void* context, const std::string& text, const char* title);
void DispatchCaughtException(CaughtExceptionSink sink, void* context);
template <class Sink>
void DispatchCaughtException(Sink&& sink)
{
    DispatchCaughtException(
        [](void* c, const std::string& text, const char* title) { (*static_cast<Sink*>(c))(text, title); },
        &sink);
}

// The system's text of a Win32 error code; "Unknown Error" when there is none.
std::string GetErrorText(std::uint32_t code);

using MessageBoxFunction = int (*)(HWND owner, const char* text, const char* caption, UINT style);
// Null restores the platform's MessageBoxA.
void SetMessageBoxHook(MessageBoxFunction function);
MessageBoxFunction GetMessageBoxHook();
int ShowMessageBox(const char* text, const char* title, UINT style, HWND owner);

namespace detail {
// Closes the log so that the next GetLogStream opens it anew (tests, repeated runs in one process).
void CloseLogStream();
} // namespace detail

} // namespace bren
