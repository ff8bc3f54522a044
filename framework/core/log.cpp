#include "framework/core/log.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <streambuf>

#include "framework/core/module.h"
#include "framework/core/path.h"
#include "framework/core/text.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/system.h"

namespace bren {

namespace {

// Entries and direct stream writes come from several threads: one lock serialises them.
std::recursive_mutex& LogLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// A file in text mode: every '\n' goes to disk as CR LF. A failed write puts the stream
// into its bad state; a file that never opened drops everything.
class CrLfFileBuffer final : public std::streambuf {
public:
    explicit CrLfFileBuffer(HANDLE file) : file_(file) { setp(buffer_, buffer_ + sizeof buffer_); }
    ~CrLfFileBuffer() override
    {
        sync();
        if (file_ != INVALID_HANDLE_VALUE)
            CloseHandle(file_);
    }
    bool is_open() const { return file_ != INVALID_HANDLE_VALUE; }

protected:
    int_type overflow(int_type c) override
    {
        std::lock_guard<std::recursive_mutex> lock(LogLock());
        if (!Drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        std::lock_guard<std::recursive_mutex> lock(LogLock());
        return std::streambuf::xsputn(s, n);
    }

    int sync() override
    {
        std::lock_guard<std::recursive_mutex> lock(LogLock());
        return Drain() ? 0 : -1;
    }

private:
    bool Drain()
    {
        const char* begin = pbase();
        const char* end = pptr();
        setp(buffer_, buffer_ + sizeof buffer_);
        if (file_ == INVALID_HANDLE_VALUE)
            return false;
        std::string out;
        out.reserve(std::size_t(end - begin) + 16);
        for (const char* p = begin; p != end; ++p) {
            if (*p == '\n')
                out += '\r';
            out += *p;
        }
        if (out.empty())
            return true;
        DWORD written = 0;
        return WriteFile(file_, out.data(), DWORD(out.size()), &written, nullptr) && written == out.size();
    }

    HANDLE file_;
    char buffer_[1024];
};

class LogStream final : public std::ostream {
public:
    explicit LogStream(HANDLE file) : std::ostream(nullptr), buffer_(file)
    {
        rdbuf(&buffer_);
        if (!buffer_.is_open())
            setstate(std::ios::badbit);
    }
    ~LogStream() override
    {
        flush();
        rdbuf(nullptr);
    }

private:
    CrLfFileBuffer buffer_;
};

// Kept until the process ends (flushed at exit), so that a late entry from a static
// destructor still lands in this run's file instead of reopening and emptying it.
LogStream*& LogHolder()
{
    static LogStream* holder = nullptr;
    return holder;
}

void FlushLogAtExit()
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    if (LogHolder())
        LogHolder()->flush();
}

std::atomic<MessageBoxFunction> g_boxFunction{nullptr};

} // namespace

std::ostream& GetLogStream()
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    LogStream*& holder = LogHolder();
    if (!holder) {
        static const bool registered = (std::atexit(FlushLogAtExit), true);
        (void)registered;
        const std::string folder = EnsureTrailingSeparator(GetModuleDirectory() + "log", '\\');
        if (!DirectoryExists(folder))
            MakeDirectory(folder, 0x80); // FILE_ATTRIBUTE_NORMAL; a failure shows as a dead stream
        const std::string path = folder + ReplaceExtension(GetModulePath(), "log");
        const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        holder = new LogStream(file);
    }
    return *holder;
}

void WriteLog(const std::string& text, const std::string& title, std::uint32_t /*style*/, HWND /*owner*/)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    std::ostream& log = GetLogStream();
    if (!title.empty())
        log << ReplaceAll(title, "\r\n", "\n") << '\n';
    log << ReplaceAll(text, "\r\n", "\n") << '\n';
    log.flush();
}

void ReportError(const std::string& text, const std::string& title, std::uint32_t style, HWND owner)
{
    GetMessageBoxHook()(owner, text.c_str(), title.c_str(), style);
    WriteLog(text, title, style, owner);
}

void DispatchCaughtException(CaughtExceptionSink sink, void* context)
{
    const DWORD lastError = GetLastError();
    try {
        throw;
    } catch (const std::exception& e) {
        sink(context, e.what(), "exception CatchHandler");
    } catch (const std::string& s) {
        sink(context, s, "_STL::string CatchHandler");
    } catch (const char* s) {
        sink(context, s ? s : "", "char* CatchHandler");
    } catch (...) {
        sink(context, GetErrorText(lastError), "unknown CatchHandler");
    }
}

void ReportCaughtException()
{
    DispatchCaughtException([](const std::string& text, const char* title) {
        ReportError(text, title, 0x40010, nullptr);
    });
}

void LogCaughtException()
{
    DispatchCaughtException([](const std::string& text, const char* title) {
        WriteLog(text, title, 0x40010, nullptr);
    });
}

std::string GetErrorText(std::uint32_t code)
{
    std::string result = "Unknown Error";
    std::string message;
    if (platform::SystemErrorText(code, message) && !message.empty())
        result = message;
    return result;
}

void SetMessageBoxHook(MessageBoxFunction function) { g_boxFunction = function; }

MessageBoxFunction GetMessageBoxHook()
{
    MessageBoxFunction f = g_boxFunction.load();
    return f ? f : &MessageBoxA;
}

int ShowMessageBox(const char* text, const char* title, UINT style, HWND owner)
{
    const MessageBoxFunction box = GetMessageBoxHook();
    // Nobody will see an unattended system box: its question goes to the log as well.
    if (box == &MessageBoxA && platform::IsHeadless())
        WriteLog(text ? text : "", title ? title : "");
    return box(owner, text, title, style);
}

namespace detail {
void CloseLogStream()
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    delete LogHolder();
    LogHolder() = nullptr;
}
} // namespace detail

} // namespace bren
