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
#include "platform/win32/files.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/system.h"

namespace bren {

namespace {

// Every write to the log file, from entries or from any thread's stream, is made under this lock.
std::recursive_mutex& LogLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// The file in text mode: every '\n' goes to disk as CR LF. Bytes gather until a flush or a
// kilobyte; a failed write answers false. A file that never opened drops everything.
// Used only under the log lock.
class LogFile {
public:
    explicit LogFile(HANDLE file) : file_(file) {}
    ~LogFile()
    {
        Flush();
        if (file_ != INVALID_HANDLE_VALUE)
            CloseHandle(file_);
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

    bool Append(const char* text, std::size_t size)
    {
        if (!IsOpen())
            return false;
        for (std::size_t i = 0; i < size; ++i) {
            if (text[i] == '\n')
                pending_ += '\r';
            pending_ += text[i];
        }
        return pending_.size() < kChunk || Flush();
    }

    bool Flush()
    {
        if (!IsOpen())
            return false;
        if (pending_.empty())
            return true;
        DWORD written = 0;
        const bool ok = WriteFile(file_, pending_.data(), DWORD(pending_.size()), &written, nullptr) &&
                        written == pending_.size();
        pending_.clear();
        return ok;
    }

private:
    static constexpr std::size_t kChunk = 1024;
    HANDLE file_;
    std::string pending_;
};

// Kept until the process ends (flushed at exit), so that a late entry from a static
// destructor still lands in this run's file instead of reopening and emptying it.
LogFile*& LogFileHolder()
{
    static LogFile* holder = nullptr;
    return holder;
}

// Counts the files opened, so that a thread's stream notices that the log was closed and opened anew.
std::atomic<unsigned> g_logGeneration{0};

void FlushLogAtExit()
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    if (LogFileHolder())
        LogFileHolder()->Flush();
}

// Under the log lock: the file, opened (and emptied) on first use.
LogFile& OpenLogFile()
{
    LogFile*& holder = LogFileHolder();
    if (!holder) {
        static const bool registered = (std::atexit(FlushLogAtExit), true);
        (void)registered;
        const std::string folder = EnsureTrailingSeparator(GetModuleDirectory() + "log", '\\');
        if (!DirectoryExists(folder))
            MakeDirectory(folder, 0x80); // FILE_ATTRIBUTE_NORMAL; a failure shows as a dead stream
        const std::string path = folder + ReplaceExtension(GetModulePath(), "log");
        const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        holder = new LogFile(file);
        ++g_logGeneration;
    }
    return *holder;
}

// One thread's stream buffer. A stream object and its put area cannot be shared between
// threads without a lock around every insertion, so each thread writes into its own and
// hands complete lines to the file under the log lock: lines from several threads never mix.
class LineBuffer final : public std::streambuf {
public:
    // Under the log lock: everything gathered so far, finished line or not, then the text.
    bool Emit(const std::string& text)
    {
        line_ += text;
        if (line_.empty()) // a flush with nothing of its own never opens a closed log
            return !LogFileHolder() || LogFileHolder()->Flush();
        const bool ok = OpenLogFile().Append(line_.data(), line_.size());
        line_.clear();
        return OpenLogFile().Flush() && ok;
    }
    void Discard() { line_.clear(); }

protected:
    // No put area: every character arrives here or in xsputn.
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return Add(&ch, 1) ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override { return Add(s, std::size_t(n)) ? n : 0; }

    int sync() override
    {
        std::lock_guard<std::recursive_mutex> lock(LogLock());
        return Emit(std::string()) ? 0 : -1;
    }

private:
    bool Add(const char* s, std::size_t n)
    {
        line_.append(s, n);
        const std::size_t end = line_.rfind('\n');
        if (end == std::string::npos)
            return true;
        std::lock_guard<std::recursive_mutex> lock(LogLock());
        const bool ok = OpenLogFile().Append(line_.data(), end + 1);
        line_.erase(0, end + 1);
        return ok;
    }

    std::string line_;
};

class ThreadLog final : public std::ostream {
public:
    ThreadLog() : std::ostream(nullptr) { rdbuf(&buffer_); }
    // What is left goes to the file it was written for, never into a log opened anew.
    ~ThreadLog() override
    {
        std::lock_guard<std::recursive_mutex> lock(LogLock());
        if (generation_ == g_logGeneration.load() && LogFileHolder())
            buffer_.Emit(std::string());
        rdbuf(nullptr);
    }

    // Under the log lock: a log closed and opened anew since the last use starts this stream
    // afresh (a dead file shows as the bad state).
    void Follow()
    {
        const unsigned current = g_logGeneration.load();
        if (generation_ == current)
            return;
        generation_ = current;
        buffer_.Discard();
        clear(OpenLogFile().IsOpen() ? std::ios::goodbit : std::ios::badbit);
    }
    LineBuffer& Buffer() { return buffer_; }

private:
    LineBuffer buffer_;
    unsigned generation_ = 0;
};

// The calling thread's stream; flushed and freed when the thread ends. A thread that logs
// after that (a static destructor on the main thread) gets a stream that is never freed.
thread_local ThreadLog* t_log = nullptr;
thread_local bool t_logReaped = false;

struct ThreadLogReaper {
    ~ThreadLogReaper()
    {
        delete t_log;
        t_log = nullptr;
        t_logReaped = true;
    }
};
thread_local ThreadLogReaper t_logReaper;

ThreadLog& ThisThreadLog()
{
    if (!t_log) {
        t_log = new ThreadLog();
        if (!t_logReaped)
            (void)&t_logReaper; // makes the reaper, which frees the stream at the thread's end
    }
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    OpenLogFile();
    t_log->Follow();
    return *t_log;
}

std::atomic<MessageBoxFunction> g_boxFunction{nullptr};

} // namespace

std::ostream& GetLogStream() { return ThisThreadLog(); }

void WriteLog(const std::string& text, const std::string& title, std::uint32_t /*style*/, HWND /*owner*/)
{
    std::string entry;
    if (!title.empty())
        entry = ReplaceAll(title, "\r\n", "\n") + '\n';
    entry += ReplaceAll(text, "\r\n", "\n") + '\n';
    ThreadLog& log = ThisThreadLog();
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    if (log.good() && !log.Buffer().Emit(entry))
        log.setstate(std::ios::badbit);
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
    if (t_log)
        t_log->flush();
    delete LogFileHolder();
    LogFileHolder() = nullptr;
}
} // namespace detail

} // namespace bren
